// Typed platform errors: the failures the machine detects and the program ends on.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace sv {

enum class ErrorKind {
  fileNotFound,      // "File not found"
  isDirectory,       // "Is a directory"
  permissionDenied,  // "Permission denied"
  cannotOpen,        // "Cannot open file": any other reason, which the detail names
  inputPastEnd,      // "Input past end of file"
  lineTooLong,       // "Line too long": longer than maxTextLine
  overflow,          // "Overflow"
  outOfMemory,       // "Out of memory"
  badObject,         // "Bad object file": content the reader refuses to use
  cannotImport,      // "Cannot import model": the model's conversion to an object failed
};

// The message the user reads for a kind, without the detail.
const char* errorTitle(ErrorKind kind);

// The text as a message may show it on a terminal: control characters, bytes above 126 and the
// backslash written as \xHH (\x1b, \x5c), every other byte as it is.
std::string printableText(const std::string& text);

class PlatformError : public std::runtime_error {
 public:
  // detail names what failed (file name, line number, value); may be empty. It may hold text
  // from a file, so the message carries it through printableText.
  PlatformError(ErrorKind kind, const std::string& detail);
  // notes: lines that follow the message, such as what a helper program said; made printable too.
  PlatformError(ErrorKind kind, const std::string& detail, std::vector<std::string> notes);
  ErrorKind kind() const { return kind_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  ErrorKind kind_;
  std::vector<std::string> notes_;
};

// Thrown by endProgram: unwinds to the program's entry, which exits with status 0.
struct ProgramEnd {};

}  // namespace sv
