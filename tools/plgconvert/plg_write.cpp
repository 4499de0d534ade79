// The object file's text and its safe replacement on disk.
#include "tools/plgconvert/plg_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mesh/object_limits.h"

namespace sv::plgconvert {

namespace {

namespace fs = std::filesystem;

ConvertError writeError(const std::string& path, const std::string& what, int error) {
  return ConvertError(path + ": " + what + ": " + std::strerror(error));
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void release() { path_.clear(); }

 private:
  std::string path_;
};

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
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  const bool exists = fs::exists(status);
  mode_t mode = 0666;
  if (exists) {
    if (!fs::is_regular_file(status)) throw ConvertError(path + ": is not a regular file; nothing written");
    std::ifstream old(path, std::ios::binary);
    if (old) {
      const std::string oldText{std::istreambuf_iterator<char>(old), {}};
      if (oldText == text) return WriteOutcome::unchanged;
    }
    if (!force) throw ConvertError(path + ": exists and differs from the new object; --force replaces it");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  const fs::path target(path);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern =
      (directory / (std::string(".").append(target.filename().string()).append(".plgconvert-XXXXXX"))).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw writeError(path, "cannot write in " + directory.string(), errno);
  TemporaryFile temporary(pattern);
  const bool written = writeAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int writeErrno = errno;
  if (::close(fd) != 0 || !written) throw writeError(path, "cannot write", written ? errno : writeErrno);
  if (::rename(pattern.c_str(), path.c_str()) != 0) throw writeError(path, "cannot put in place", errno);
  temporary.release();
  return exists ? WriteOutcome::replaced : WriteOutcome::created;
}

}  // namespace sv::plgconvert
