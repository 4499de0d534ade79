// Messages of the platform errors.
#include "platform/errors.h"

namespace sv {

const char* errorTitle(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::fileNotFound: return "File not found";
    case ErrorKind::isDirectory: return "Is a directory";
    case ErrorKind::permissionDenied: return "Permission denied";
    case ErrorKind::cannotOpen: return "Cannot open file";
    case ErrorKind::inputPastEnd: return "Input past end of file";
    case ErrorKind::lineTooLong: return "Line too long";
    case ErrorKind::overflow: return "Overflow";
    case ErrorKind::outOfMemory: return "Out of memory";
    case ErrorKind::badObject: return "Bad object file";
    case ErrorKind::cannotImport: return "Cannot import model";
  }
  return "Error";
}

std::string printableText(const std::string& text) {
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash too, so that a file's own "\x1b" cannot pass for an escaped byte.
    if (byte >= 32 && byte <= 126 && byte != '\\') {
      shown.push_back(c);
    } else {
      shown += "\\x";
      shown.push_back(hexDigits[byte >> 4]);
      shown.push_back(hexDigits[byte & 15]);
    }
  }
  return shown;
}

// Every message ends up on a terminal, so file text is made printable here, where all of them are
// made, rather than at each place that puts it in; the text screen never sees these messages.
static std::string composeMessage(ErrorKind kind, const std::string& detail) {
  std::string message = errorTitle(kind);
  if (!detail.empty()) message += " (" + printableText(detail) + ")";
  return message;
}

PlatformError::PlatformError(ErrorKind kind, const std::string& detail)
    : std::runtime_error(composeMessage(kind, detail)), kind_(kind) {}

PlatformError::PlatformError(ErrorKind kind, const std::string& detail, std::vector<std::string> notes)
    : PlatformError(kind, detail) {
  for (std::string& note : notes) notes_.push_back(printableText(note));
}

}  // namespace sv
