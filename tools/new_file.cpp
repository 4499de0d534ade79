// Temporary names made relative to the directory's descriptor, so neither a link planted under the
// final name nor the directory renamed redirects a write; a signal handler removes what is left.
#include "tools/new_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <random>

namespace sv {

namespace {

// The temporary files still to be removed, readable from a signal handler: a slot is taken by
// setting its directory last and given back by clearing it first.
struct PendingSlot {
  std::atomic<int> directory{-1};
  char name[NAME_MAX + 1] = {};
};
constexpr int pendingSlots = 8;
PendingSlot pending[pendingSlots];

int takeSlot(int directory, const std::string& name) {
  if (name.size() >= sizeof pending[0].name) return -1;
  for (int slot = 0; slot < pendingSlots; ++slot) {
    int free = -1;
    if (pending[slot].directory.load() != -1) continue;
    std::memcpy(pending[slot].name, name.c_str(), name.size() + 1);
    if (pending[slot].directory.compare_exchange_strong(free, directory)) return slot;
  }
  return -1;  // more files at once than capture ever writes: only the signal clean-up misses it
}

void giveBack(int slot) {
  if (slot >= 0) pending[slot].directory.store(-1);
}

extern "C" void onEndingSignal(int signal) {
  const int saved = errno;
  for (PendingSlot& slot : pending) {
    const int directory = slot.directory.load();
    if (directory != -1) unlinkat(directory, slot.name, 0);
  }
  errno = saved;
  // SA_RESETHAND put the default action back: the signal ends the program as it would have.
  raise(signal);
}

// A name beside the final one that says whose it is; long names are cut to leave room for the rest.
std::string temporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".capture-%08llx", static_cast<unsigned long long>(random() & 0xffffffffU));
  std::string temporary(".");
  temporary.append(name, 0, NAME_MAX - 1 - std::strlen(suffix));
  temporary.append(suffix);
  return temporary;
}

}  // namespace

NewFile::NewFile(int directory, std::string name, std::string shown)
    : directory_(directory), name_(std::move(name)), shown_(std::move(shown)) {
  create();
}

NewFile::NewFile(const std::string& path) : shown_(path) {
  const std::filesystem::path whole(path);
  name_ = whole.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") throw OutputError("cannot write " + shown_ + ": Is a directory");
  const std::string parent = whole.has_parent_path() ? whole.parent_path().string() : ".";
  ownDirectory_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ownDirectory_ < 0) fail("write", errno);
  directory_ = ownDirectory_;
  try {
    create();
  } catch (...) {
    ::close(ownDirectory_);
    throw;
  }
}

void NewFile::create() {
  // The ending signals wait while the file is made and entered in the table, so that none falls
  // between the two and leaves it behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  int cause = EEXIST;
  for (int attempt = 0; attempt < 100 && descriptor_ < 0 && cause == EEXIST; ++attempt) {
    temporary_ = temporaryName(name_);
    descriptor_ = ::openat(directory_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    cause = descriptor_ < 0 ? errno : 0;
  }
  if (descriptor_ >= 0) slot_ = takeSlot(directory_, temporary_);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (descriptor_ < 0) fail("write", cause);
}

NewFile::~NewFile() {
  if (stream_) {
    std::fclose(stream_);
  } else if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
  if (!temporary_.empty()) {
    giveBack(slot_);
    ::unlinkat(directory_, temporary_.c_str(), 0);
  }
  if (ownDirectory_ >= 0) ::close(ownDirectory_);
}

void NewFile::fail(const char* what, int cause) const {
  throw OutputError(std::string("cannot ") + what + " " + shown_ + ": " + std::strerror(cause));
}

std::FILE* NewFile::stream() {
  if (!stream_) {
    stream_ = ::fdopen(descriptor_, "wb");
    if (!stream_) fail("write", errno);
  }
  return stream_;
}

void NewFile::commit(bool replace) {
  if (stream_) {
    const bool failed = std::fflush(stream_) != 0 || std::ferror(stream_);
    const int cause = errno;
    std::fclose(stream_);
    stream_ = nullptr;
    descriptor_ = -1;
    if (failed) fail("write", cause ? cause : EIO);
  } else if (descriptor_ >= 0) {
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0) fail("write", errno);
  }
  if (replace) {
    struct stat existing {};
    if (::fstatat(directory_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISLNK(existing.st_mode)) {
      throw OutputError("cannot replace " + shown_ + ": it is not a regular file");
    }
    if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) fail("create", errno);
  } else {
    // Both fail where the name exists, whatever made it in the meantime. Not every file system
    // renames without replacing; a link does the same where it does not.
    int renamed = -1;
#if defined(__EMSCRIPTEN__)
    // node's file system, as the WebAssembly build reaches it, has neither; a check just before
    // the rename leaves the least room for another writer.
    if (struct stat existing{}; ::fstatat(directory_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
      fail("create", EEXIST);
    }
    renamed = ::renameat(directory_, temporary_.c_str(), directory_, name_.c_str());
    if (renamed != 0) fail("create", errno);
#elif defined(RENAME_NOREPLACE)
    renamed = ::renameat2(directory_, temporary_.c_str(), directory_, name_.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno != EINVAL && errno != ENOSYS) fail("create", errno);
#endif
    if (renamed != 0) {
      if (::linkat(directory_, temporary_.c_str(), directory_, name_.c_str(), 0) != 0) fail("create", errno);
      ::unlinkat(directory_, temporary_.c_str(), 0);
    }
  }
  giveBack(slot_);
  temporary_.clear();
}

Existing existingAt(const std::string& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0) return Existing::nothing;
  return S_ISREG(existing.st_mode) || S_ISLNK(existing.st_mode) ? Existing::replaceable : Existing::other;
}

void cleanUpNewFilesOnSignals() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction ours {};
    ours.sa_handler = onEndingSignal;
    ours.sa_flags = SA_RESETHAND;
    sigfillset(&ours.sa_mask);
    sigaction(signal, &ours, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace sv
