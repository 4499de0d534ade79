// Typed platform errors: the failures the machine detects and the program ends on.
#pragma once

#include <stdexcept>
#include <string>

namespace sv {

enum class ErrorKind {
  fileNotFound,  // "File not found"
  inputPastEnd,  // "Input past end of file"
  overflow,      // "Overflow"
  outOfMemory,   // "Out of memory"
  badObject,     // "Bad object file": content the reader refuses to use
};

// The message the user reads for a kind, without the detail.
const char* errorTitle(ErrorKind kind);

class PlatformError : public std::runtime_error {
 public:
  // detail names what failed (file name, line number, value); may be empty.
  PlatformError(ErrorKind kind, const std::string& detail);
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// Thrown by endProgram: unwinds to the program's entry, which exits with status 0.
struct ProgramEnd {};

}  // namespace sv
