// A file written under a temporary name beside its own and given its name only when complete, so a
// run that fails or is killed leaves the file it replaces, or nothing, and never half a file.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace sv {

// A directory or a file in it that cannot be made or written; the message, one line, names it.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class NewFile {
 public:
  // name in the directory open as directory (which must outlive this); shown is how messages name it.
  NewFile(int directory, std::string name, std::string shown);
  // path's directory is opened here and closed with this.
  explicit NewFile(const std::string& path);
  ~NewFile();  // removes the temporary file unless it was committed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& shown() const { return shown_; }
  int descriptor() const { return descriptor_; }
  // A stream on the descriptor, made on first use and closed by commit.
  std::FILE* stream();

  // Gives the file its name. Without replace an existing name, even a dangling link, is left alone
  // and the commit fails; with replace a link is replaced itself, never what it points to, and
  // anything but a regular file or a link is refused.
  void commit(bool replace);

 private:
  void create();
  [[noreturn]] void fail(const char* what, int cause) const;

  int ownDirectory_ = -1;
  int directory_ = -1;
  std::string name_;
  std::string temporary_;
  std::string shown_;
  int descriptor_ = -1;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;  // in the table the signal handler empties
};

// What stands at path now, a dangling link counted: nothing, what a commit with replace may
// replace (a regular file or a link), or anything else.
enum class Existing { nothing, replaceable, other };
Existing existingAt(const std::string& path);

// Ctrl+C, SIGTERM, SIGHUP and SIGQUIT remove the temporary files before they end the program as
// they would have, and a file size limit makes a write fail with EFBIG instead of killing the
// program, so that it is reported and cleaned up like a full disk.
void cleanUpNewFilesOnSignals();

}  // namespace sv
