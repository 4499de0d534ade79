// Files for the import library: confined to the model's folder and bounded in size.
#include "tools/plgconvert/folder_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/plgconvert/import_limits.h"

namespace sv::plgconvert {

namespace {

// Gives the import library read-only access to files, with path checks and budgets applied on the
// way. Open turns a name into a real path through resolve, opens it, checks the descriptor's type
// and size, lets zipFits add up what an archive declares, and hands the descriptor to a
// FileStream. The stream reports its reads back to the system that opened it, so the system must
// outlive its streams. Once overBudget_ is set, reads on those streams return nothing.
std::string mib(std::uint64_t bytes) { return std::to_string(bytes / MiB) + " MiB"; }

// Goes from the highest byte down to the first, so the machine's byte order does not matter: bytes
// 34 12 give 0x1234. The result holds 32 bits, so bytes may be at most 4.
std::uint32_t little(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = value << 8 | p[k];
  return value;
}

// Fills the whole range or returns false, at an error or an early end of file; into may then be
// partly written.
bool readAt(int fd, unsigned char* into, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Owns fd_ and closes it on destruction. position_ never passes size_, which keeps the subtraction
// in Read from wrapping around.
class FileStream final : public Assimp::IOStream {
 public:
  FileStream(FolderIOSystem& system, int fd, std::uint64_t size) : system_(system), fd_(fd), size_(size) {}
  ~FileStream() override { ::close(fd_); }

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0 || position_ >= size_) return 0;
    // Whole elements only, and never past the size the file had when it was opened.
    const std::uint64_t elements = std::min<std::uint64_t>(count, (size_ - position_) / size);
    std::size_t wanted = static_cast<std::size_t>(elements * size);
    // Charged before reading, so the read that would pass the budget already delivers nothing.
    system_.countRead(wanted);
    if (!system_.overBudget().empty()) return 0;
    auto* into = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < wanted) {
      const ssize_t n = ::pread(fd_, into + got, wanted - got, static_cast<off_t>(position_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that shrank after opening ends the loop early. The position moves by the bytes got,
    // while the result counts whole elements: 10 bytes at size 4 return 2.
    position_ += got;
    return got / size;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    std::uint64_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? position_ : size_;
    if (origin != aiOrigin_SET && origin != aiOrigin_CUR && origin != aiOrigin_END) return aiReturn_FAILURE;
    // The library seeks backwards from the end with an offset that wraps around.
    const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
    // In a file of 100 bytes, an offset of minus 10 from the end wraps to 90. A step to before the
    // start becomes a huge target and fails here, with the position unchanged; the end itself is
    // allowed.
    if (target > size_) return aiReturn_FAILURE;
    position_ = target;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(position_); }
  size_t FileSize() const override { return static_cast<size_t>(size_); }
  void Flush() override {}

 private:
  FolderIOSystem& system_;
  int fd_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace

FolderIOSystem::FolderIOSystem(std::string folder, std::string model)
    : folder_(std::move(folder)), model_(std::move(model)) {}

std::string FolderIOSystem::resolve(const char* file, std::string& why) const {
  const std::string name = file == nullptr ? "" : file;
  if (name.empty()) {
    why = "an empty name";
    return "";
  }
  if (name[0] == '/') {
    why = "an absolute path, outside the model's folder";
    return "";
  }
  // By name first, so that a ".." that leaves the folder is refused whether or not it exists.
  int depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..")
      --depth;
    else if (!part.empty() && part != ".")
      ++depth;
    // For a/../../x the depth goes 1, 0, -1 and the name is refused, while a/../x passes.
    if (depth < 0) {
      why = "outside the model's folder";
      return "";
    }
    start = end + 1;
  }
  char real[PATH_MAX];
  if (::realpath(name.c_str(), real) == nullptr) {
    why = std::strerror(errno);
    return "";
  }
  const std::string resolved = real;
  // The added slash keeps a sibling out: with the folder /m/car, the path /m/cars/x does not
  // match. An empty folder_ leaves "/" as the prefix, which serves a model in the root directory.
  if (resolved != model_ && resolved.compare(0, folder_.size() + 1, folder_ + "/") != 0) {
    why = "a link to outside the model's folder";
    return "";
  }
  return resolved;
}

void FolderIOSystem::refuse(const char* file, const std::string& why) {
  // The library spells one path several ways ("x", "./x"); each is named once, plainly.
  const std::string name = file == nullptr ? "" : file;
  std::string plain = name.size() > 0 && name[0] == '/' ? "/" : "";
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (!part.empty() && part != ".") plain += (plain.empty() || plain.back() == '/' ? "" : "/") + part;
    start = end + 1;
  }
  const std::string line = plain + ": " + why;
  if (std::find(refused_.begin(), refused_.end(), line) == refused_.end()) refused_.push_back(line);
}

bool FolderIOSystem::Exists(const char* file) const {
  std::string why;
  const std::string resolved = resolve(file, why);
  struct stat info {};
  return !resolved.empty() && ::stat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Assimp::IOStream* FolderIOSystem::Open(const char* file, const char* mode) {
  if (mode == nullptr || mode[0] != 'r' || std::strchr(mode, '+') != nullptr) return nullptr;
  std::string why;
  const std::string resolved = resolve(file, why);
  if (resolved.empty()) {
    // A file that is simply missing is the library's to report; the rest is refused.
    if (why != std::strerror(ENOENT) && why != std::strerror(ENOTDIR)) refuse(file, why);
    return nullptr;
  }
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW makes it fail if the last part
  // of the path became a link after resolve ran.
  const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    refuse(file, std::strerror(errno));
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    refuse(file, "not a regular file");
    return nullptr;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > mostFileBytes) {
    ::close(fd);
    overBudget_ = std::string(file) + " is larger than the " + mib(mostFileBytes) + " the import reads of a file";
    return nullptr;
  }
  if (!zipFits(fd, size, file)) {
    ::close(fd);
    return nullptr;
  }
  // The two lists grow together, so an index means the same file in both. Opening a file again
  // under the same spelling adds nothing.
  if (resolved != model_ && std::find(references_.begin(), references_.end(), file) == references_.end()) {
    references_.push_back(file);
    referencePaths_.push_back(resolved);
  }
  return new FileStream(*this, fd, size);
}

void FolderIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

void FolderIOSystem::countRead(std::uint64_t bytes) {
  read_ += bytes;
  if (read_ > mostReadBytes && overBudget_.empty()) {
    overBudget_ = "the import read more than " + mib(mostReadBytes) + " of the model's files";
  }
}

// An archive says in its central directory what each entry unpacks to, and the library takes it at
// its word: the sum of those sizes bounds what it unpacks.
bool FolderIOSystem::zipFits(int fd, std::uint64_t size, const std::string& name) {
  unsigned char magic[4];
  if (size < 22 || !readAt(fd, magic, 4, 0) || little(magic, 4) != 0x04034b50) return true;
  // An archive opened again under the same name must not add its entries to unpacked_ twice.
  if (!zipsChecked_.insert(name).second) return true;
  // The end record has 22 fixed bytes and a comment of up to 65535, so it starts within this tail.
  const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
  std::vector<unsigned char> end(static_cast<std::size_t>(tail));
  if (!readAt(fd, end.data(), end.size(), size - tail)) return true;
  // One past the last place where a whole record fits, because the loop decrements before it
  // looks: a tail of 100 bytes is tried from 78 down to 0. Without a match, at wraps to the
  // largest value.
  std::size_t at = end.size() - 22 + 1;
  while (at-- > 0 && little(&end[at], 4) != 0x06054b50) {
  }
  if (at == static_cast<std::size_t>(-1)) return true;  // no directory: the library will not read it either
  const std::uint32_t entries = little(&end[at + 10], 2);
  const std::uint32_t directorySize = little(&end[at + 12], 4);
  const std::uint32_t directoryOffset = little(&end[at + 16], 4);
  const std::string tooLarge =
      name + " is an archive that unpacks to more than the " + mib(mostUnpackedBytes) + " the import unpacks";
  // Fields of all ones mean that the real values are kept in the format's 64-bit records. The sum
  // is taken in 64 bits so that it cannot wrap, and the bound also limits the allocation below to
  // the file's size.
  if (entries == 0xffff || directoryOffset == 0xffffffff || std::uint64_t{directoryOffset} + directorySize > size) {
    overBudget_ = name + " is an archive too large for the import (or damaged)";
    return false;
  }
  std::vector<unsigned char> directory(directorySize);
  if (!readAt(fd, directory.data(), directory.size(), directoryOffset)) return true;
  for (std::size_t p = 0; p + 46 <= directory.size() && little(&directory[p], 4) == 0x02014b50;) {
    const std::uint32_t unpacked = little(&directory[p + 24], 4);
    if (unpacked == 0xffffffff) {
      overBudget_ = tooLarge;
      return false;
    }
    // The total runs across archives: with a limit of 256 MiB, two that declare 150 MiB each are
    // stopped at the second.
    unpacked_ += unpacked;
    if (unpacked_ > mostUnpackedBytes) {
      overBudget_ = tooLarge;
      return false;
    }
    // An entry is 46 fixed bytes and three fields of stated length; with a name of 8 bytes and the
    // others empty, p moves by 54.
    p += 46 + little(&directory[p + 28], 2) + little(&directory[p + 30], 2) + little(&directory[p + 32], 2);
  }
  return true;
}

}  // namespace sv::plgconvert
