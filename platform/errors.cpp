// Messages of the platform errors.
#include "platform/errors.h"

namespace sv {

const char* errorTitle(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::fileNotFound: return "File not found";
    case ErrorKind::inputPastEnd: return "Input past end of file";
    case ErrorKind::overflow: return "Overflow";
    case ErrorKind::outOfMemory: return "Out of memory";
    case ErrorKind::badObject: return "Bad object file";
  }
  return "Error";
}

static std::string composeMessage(ErrorKind kind, const std::string& detail) {
  std::string message = errorTitle(kind);
  if (!detail.empty()) message += " (" + detail + ")";
  return message;
}

PlatformError::PlatformError(ErrorKind kind, const std::string& detail)
    : std::runtime_error(composeMessage(kind, detail)), kind_(kind) {}

}  // namespace sv
