// The child's start, its two pipes read in short polls, and its end.
#include "programs/plgconvert_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/errors.h"
#include "platform/file_input.h"

extern char** environ;

namespace sv {

namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Descriptor read, write;
};

Pipe makePipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  Pipe pipe;
  pipe.read = Descriptor(ends[0]);
  pipe.write = Descriptor(ends[1]);
  // Above the standard three, which a program started with one closed would hand out, so that no
  // end is overwritten when the child's standard output and error are put in place.
  for (Descriptor* end : {&pipe.read, &pipe.write}) {
    if (end->get() > STDERR_FILENO) continue;
    const int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) throw std::system_error(errno, std::generic_category(), "pipe");
    *end = Descriptor(moved);
  }
  return pipe;
}

// The running child, for a program that ends through exit() without unwinding (as the window
// system's library does when its connection breaks).
std::atomic<pid_t> runningChild{0};

void killRunningChild() {
  const pid_t pid = runningChild.exchange(0);
  if (pid > 0) ::kill(-pid, SIGKILL);
}

// The child is killed and reaped however the parent leaves, so none outlives the program.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
    static const bool registered = std::atexit(killRunningChild) == 0;
    (void)registered;
    runningChild = pid;
  }
  ~Child() {
    runningChild = 0;
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);  // its session's process group: whatever it started as well
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  void reaped() {
    runningChild = 0;
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

std::string signalName(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Ends the child at once and reports why, with what it said.
[[noreturn]] void fail(const std::string& model, const std::string& why, const std::string& messages) {
  throw PlatformError(ErrorKind::cannotImport, model + ": " + why, splitLines(messages));
}

}  // namespace

std::string programFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

std::string plgconvertBeside() {
  const std::string folder = programFolder();
  if (folder.empty()) return "";
  const std::string path = folder + "/plgconvert";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), X_OK) != 0) return "";
  return path;
}

ImportOutput runPlgconvert(const std::string& plgconvert, const std::string& model, const std::function<void()>& look,
                           const std::function<void(const std::string&)>& tell) {
  Pipe out = makePipe(), err = makePipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  // Nothing of the program (its window's connection, its terminal) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: no controlling terminal, so Ctrl+C typed into the program's raw
  // terminal never reaches it, and it cannot touch the terminal; signals and mask as new.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // A model whose name begins with "-" must not be taken for an option.
  const std::string modelArgument = !model.empty() && model[0] == '-' ? "./" + model : model;
  std::vector<std::string> arguments{plgconvert, modelArgument, "--out", "-"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, plgconvert.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) fail(model, "cannot run " + plgconvert + ": " + std::strerror(spawned), "");
  Child child(pid);
  out.write.reset();
  err.write.reset();

  std::string text, messages;
  bool tooMuch = false;
  auto lastLook = std::chrono::steady_clock::now();
  const auto lookWhenDue = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastLook < fileLookInterval) return;
    lastLook = now;
    if (look) look();
  };
  std::size_t told = 0;  // of messages, the part whose lines tell was given
  const auto tellLines = [&] {
    for (std::size_t end = messages.find('\n', told); end != std::string::npos; end = messages.find('\n', told)) {
      std::string line = messages.substr(told, end - told);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      told = end + 1;
      if (tell) tell(line);
    }
  };
  char buffer[65536];
  while (out.read.get() >= 0 || err.read.get() >= 0) {
    lookWhenDue();
    pollfd ready[2] = {{out.read.get(), POLLIN, 0}, {err.read.get(), POLLIN, 0}};
    const int polled = ::poll(ready, 2, static_cast<int>(fileLookInterval.count()));
    if (polled < 0 && errno != EINTR)
      fail(model, std::string("cannot wait for plgconvert: ") + std::strerror(errno), messages);
    if (polled <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (ready[k].fd < 0 || ready[k].revents == 0) continue;
      Descriptor& end = k == 0 ? out.read : err.read;
      const ssize_t got = ::read(end.get(), buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        end.reset();
        continue;
      }
      const auto size = static_cast<std::size_t>(got);
      if (k == 0) {
        if (text.size() + size > maxImportText) {
          tooMuch = true;
          out.read.reset();
          err.read.reset();
          break;
        }
        text.append(buffer, size);
      } else if (messages.size() < maxImportMessages) {
        messages.append(buffer, std::min(size, maxImportMessages - messages.size()));
        tellLines();
      }
    }
  }
  if (tooMuch) {
    fail(model,
         "plgconvert wrote more than " + std::to_string(maxImportText >> 20) + " MiB, more than any object holds",
         messages);
  }

  // Both pipes are closed: the child has ended or is about to; look on while it does.
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child.pid(), &status, WNOHANG);
    if (done == child.pid()) break;
    if (done < 0 && errno != EINTR)
      fail(model, std::string("cannot wait for plgconvert: ") + std::strerror(errno), messages);
    lookWhenDue();
    ::usleep(1000);
  }
  child.reaped();
  if (WIFSIGNALED(status)) fail(model, "plgconvert was ended by " + signalName(WTERMSIG(status)), messages);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(model, "plgconvert ended with status " + std::to_string(WEXITSTATUS(status)), messages);
  }
  return ImportOutput{std::move(text), splitLines(messages)};
}

}  // namespace sv
