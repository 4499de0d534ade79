// The object file's text and its safe replacement on disk.
#include "tools/plgconvert/plg_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "mesh/object_limits.h"

namespace sv::plgconvert {

namespace {

namespace fs = std::filesystem;

ConvertError writeError(const std::string& path, const std::string& what, int error) {
  return ConvertError(path + ": " + what + ": " + std::strerror(error));
}

// The temporary file's name, for a signal handler to remove it; empty when there is none.
char pendingTemporary[4096];

extern "C" void removeAndEnd(int signal) {
  if (pendingTemporary[0] != '\0') ::unlink(pendingTemporary);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Removes the temporary file unless it was renamed into place: when the run fails, and when a
// signal that can be caught ends it. Writing past a file size limit is a write error (EFBIG), not
// the end of the run.
class TemporaryFile {
 public:
  // Creates the file from pattern (mkostemp's), with the signals that end a run held back until
  // its name is known to the handler, so that no signal falls between the two.
  explicit TemporaryFile(std::string pattern) {
    struct sigaction action {};
    action.sa_handler = removeAndEnd;
    sigemptyset(&action.sa_mask);
    sigset_t held, before;
    sigemptyset(&held);
    for (const int signal : ending) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before);
    for (std::size_t i = 0; i < ending.size(); ++i) ::sigaction(ending[i], &action, &previous_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, &previousSize_);
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    error_ = errno;
    if (fd_ >= 0) {
      path_ = pattern;
      if (path_.size() < sizeof pendingTemporary) std::memcpy(pendingTemporary, path_.c_str(), path_.size() + 1);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
    pendingTemporary[0] = '\0';
    for (std::size_t i = 0; i < ending.size(); ++i) ::sigaction(ending[i], &previous_[i], nullptr);
    ::sigaction(SIGXFSZ, &previousSize_, nullptr);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }  // -1 when it could not be made, with error() saying why
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  void release() {
    pendingTemporary[0] = '\0';
    path_.clear();
  }

 private:
  static constexpr std::array<int, 4> ending{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  std::array<struct sigaction, 4> previous_{};
  struct sigaction previousSize_ {};
};

// Whether the regular file at path holds text: the sizes first, then the bytes, a block at a time,
// so that a large file that differs is not read whole.
bool holds(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool same =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) == text.size();
  char buffer[1 << 16];
  std::size_t at = 0;
  while (same) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == text.size();
      break;
    }
    const auto got = static_cast<std::size_t>(n);
    same = got <= text.size() - at && std::memcmp(buffer, text.data() + at, got) == 0;
    at += got;
  }
  ::close(fd);
  return same;
}

// Into place only where no file is: two runs that race for one name cannot both win.
int placeWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  // A file system without it: a link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string objectNameFor(const std::string& path) {
  std::string name;
  for (const char c : fs::path(path).stem().string()) {
    const bool word =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (word && name.size() < longestName) name.push_back(c);
  }
  return name.empty() ? "object" : name;
}

std::string formatCoordinate(float value) {
  if (value == 0) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string formatPlg(const PlgObject& object) {
  std::string text =
      object.name + " " + std::to_string(object.points.size()) + " " + std::to_string(object.triangles.size()) + "\r\n";
  for (const auto& p : object.points) {
    text += formatCoordinate(p[0]) + " " + formatCoordinate(p[1]) + " " + formatCoordinate(p[2]) + "\r\n";
  }
  const std::string lead = std::to_string(plgColour) + " 3 ";
  for (const Triangle& t : object.triangles) {
    text += lead + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\r\n";
  }
  return text;
}

WriteOutcome writeReplacing(const std::string& path, const std::string& text, bool force) {
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  mode_t mode = 0666;
  const std::string differs = path + ": exists and differs from the new object; --force replaces it";
  if (exists) {
    if (!S_ISREG(info.st_mode)) throw ConvertError(path + ": is not a regular file; nothing written");
    if (holds(path, text)) return WriteOutcome::unchanged;
    if (!force) throw ConvertError(differs);
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const fs::path target(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern =
      (directory / (std::string(".").append(target.filename().string()).append(".plgconvert-XXXXXX"))).string();
  TemporaryFile temporary(pattern);
  const int fd = temporary.fd();
  if (fd < 0) throw writeError(path, "cannot write in " + directory.string(), temporary.error());
  pattern = temporary.path();
  const bool written = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int writeErrno = errno;
  if (::close(fd) != 0 || !written) throw writeError(path, "cannot write", written ? errno : writeErrno);
  if (force) {
    if (::rename(pattern.c_str(), path.c_str()) != 0) throw writeError(path, "cannot put in place", errno);
  } else if (const int error = placeWithoutReplacing(pattern, path); error != 0) {
    if (error != EEXIST) throw writeError(path, "cannot put in place", error);
    // Another run put a file there meanwhile.
    if (holds(path, text)) return WriteOutcome::unchanged;
    throw ConvertError(differs);
  }
  temporary.release();
  return exists ? WriteOutcome::replaced : WriteOutcome::created;
}

}  // namespace sv::plgconvert
