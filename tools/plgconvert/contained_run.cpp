// The child process, its limits and the pipe back; the parent never shares the child's fate.
#include "tools/plgconvert/contained_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

namespace {

// Forks a child that does the work on a thread with its own guarded stack, and turns whatever
// becomes of it into a string or a ConvertError. Both sides share one pipe and one format: a tag
// byte, then the result or the message. In the child the limits come first, then the stack, the
// fault handler's globals and the handler itself, and last the thread, since a fault may come as
// soon as the work starts. The parent reads until the pipe closes, reaps the child under the same
// deadline, and then judges the tag together with the wait status.
constexpr char resultTag = 'R';
constexpr char failureTag = 'F';
constexpr std::size_t guardBytes = 256 * 1024;
constexpr int childFailed = 3;

// A pipe may take only part of a write, so this goes on from where the last one stopped. The fault
// handler calls it too, so it must keep to calls allowed in a signal handler: no allocation, no
// stdio.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- the child ------------------------------------------------------------------------------

// Set before the import thread starts; read by the fault handler, which may use nothing else.
int resultFd = -1;
// Half-open range of the guard's addresses. While both are 0 no address falls inside it.
std::uintptr_t guardLow = 0, guardHigh = 0;
char stackMessage[160];
std::size_t stackMessageLength = 0;
// An overflowed stack has no room left for a handler's frame, so the handler runs on this one.
alignas(16) char alternateStack[64 * 1024];

// Tells a stack overflow from other faults by the address alone. The message was put together
// beforehand because nothing can be formatted or allocated here.
extern "C" void onFault(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (address >= guardLow && address < guardHigh) {
    static_cast<void>(writeAll(resultFd, stackMessage, stackMessageLength));
    ::_exit(childFailed);
  }
  // Any other fault: the default action, which the parent reports as a crash.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Ends the whole process, from whichever thread calls it. An empty text still sends its tag, so
// the parent can tell an empty result from none at all.
void sendAndExit(char tag, const std::string& text) {
  const bool sent = writeAll(resultFd, &tag, 1) && writeAll(resultFd, text.data(), text.size());
  // Nothing of the library's is torn down: its destructors recurse as deep as its reading did.
  ::_exit(sent ? 0 : childFailed);
}

struct Job {
  const std::function<std::string()>* work;
  const ContainLimits* limits;
};

extern "C" void* runJob(void* argument) {
  const Job& job = *static_cast<Job*>(argument);
  // An alternate signal stack belongs to one thread, so it is set here, in the thread that may
  // overflow, and not in child().
  stack_t alternate{};
  alternate.ss_sp = alternateStack;
  alternate.ss_size = sizeof alternateStack;
  ::sigaltstack(&alternate, nullptr);
  try {
    std::string result = (*job.work)();
    sendAndExit(resultTag, result);
  } catch (const ConvertError& e) {
    sendAndExit(failureTag, e.what());
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler, which would catch bad_alloc as well and lose
    // this wording.
    sendAndExit(failureTag, "the import needs more memory than the " + std::to_string(job.limits->addressSpace / MiB) +
                                " MiB it may take");
  } catch (const std::exception& e) {
    sendAndExit(failureTag, std::string("the import failed: ") + e.what());
  } catch (...) {
    sendAndExit(failureTag, "the import failed");
  }
  return nullptr;
}

// Wanted values are cut to the current hard limit, which an ordinary process cannot raise: 10 and
// 12 against a hard limit of 5 become 5 and 5.
void limit(int resource, rlim_t soft, rlim_t hard) {
  rlimit current{};
  if (::getrlimit(resource, &current) != 0) return;
  // Lowering is always allowed; a limit already lower stays.
  const rlimit wanted{std::min(soft, current.rlim_max), std::min(hard, current.rlim_max)};
  if (wanted.rlim_cur < current.rlim_cur || wanted.rlim_max < current.rlim_max) ::setrlimit(resource, &wanted);
}

// Leaves only through _exit or a signal, so the parent's destructors and stdio buffers, copied by
// the fork, are not run or flushed a second time.
[[noreturn]] void child(int fd, const ContainLimits& limits, const std::function<std::string()>& work) {
  resultFd = fd;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet >= 0) {
    ::dup2(quiet, STDIN_FILENO);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
  }
  // Handlers and ignored signals are inherited through fork. With the defaults back, these signals
  // end the child and show up in its wait status.
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE}) ::signal(s, SIG_DFL);
  limit(RLIMIT_CORE, 0, 0);
  // A size limit of 0 stops writes to regular files; pipes are not subject to it, so the result
  // still gets through.
  limit(RLIMIT_FSIZE, 0, 0);
  // The soft limit raises SIGXCPU, the hard one SIGKILL two seconds later; the parent words the
  // two differently.
  limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 2);
  // The address sanitizer reserves far more address space than any such limit allows.
  if (!addressSanitized) limit(RLIMIT_AS, limits.addressSpace, limits.addressSpace);

  // Under a lower address space limit given from outside, the stack takes its share of that.
  std::size_t stackBytes = limits.stackBytes;
  rlimit space{};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
    // At most a quarter of the address space, rounded down to a multiple of 64 KiB: a limit of 100
    // MiB leaves 25 MiB. The limit set just above counts here too.
    stackBytes = std::min<std::size_t>(stackBytes, static_cast<std::size_t>(space.rlim_cur / 4) & ~std::size_t{0xffff});
  }
  const std::string message = "the import ran out of stack (" + std::to_string(stackBytes / MiB) +
                              " MiB): the file nests deeper than it can follow";
  // One byte goes to the tag, so at most 159 characters of the message fit. The length is sent
  // along, so no terminator is needed.
  stackMessageLength = std::min(message.size() + 1, sizeof stackMessage);
  stackMessage[0] = failureTag;
  std::memcpy(stackMessage + 1, message.data(), stackMessageLength - 1);

  // The guard lies at the low end because the stack grows down towards it. Pages are only taken
  // when touched, but the whole mapping counts against the address space limit.
  void* stack = ::mmap(nullptr, stackBytes + guardBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) sendAndExit(failureTag, "the import cannot have its stack: " + std::string(strerror(errno)));
  ::mprotect(stack, guardBytes, PROT_NONE);
  guardLow = reinterpret_cast<std::uintptr_t>(stack);
  guardHigh = guardLow + guardBytes;

  struct sigaction fault {};
  fault.sa_sigaction = onFault;
  fault.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&fault.sa_mask);
  ::sigaction(SIGSEGV, &fault, nullptr);
  ::sigaction(SIGBUS, &fault, nullptr);

  // The thread uses this local by pointer; it stays valid because child() does not leave its frame
  // before the join.
  Job job{&work, &limits};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // With a stack supplied by the caller the thread library adds no guard of its own, hence the one
  // made above.
  pthread_attr_setstack(&attributes, static_cast<char*>(stack) + guardBytes, stackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, runJob, &job) != 0) sendAndExit(failureTag, "the import cannot start");
  pthread_join(thread, nullptr);
  ::_exit(childFailed);
}

// ---- the parent -----------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// Capped at a second, so the caller looks at the clock again at least that often: 90 s left gives
// 1000, 250 ms gives 250.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000));
}

// The child's message reaches a terminal: printable characters only, one line, not too long.
std::string printable(const std::string& text) {
  std::string line;
  for (const char c : text.substr(0, 300)) line.push_back(c >= 32 && c <= 126 ? c : '?');
  return line;
}

// Owns the process until it is reaped: when the parent throws, the destructor kills the child and
// waits for it, so neither a running process nor a zombie stays behind.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int ignored = 0;
      ::waitpid(pid_, &ignored, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The raw wait status, or -1 when the deadline passed first (the child is then killed).
  int wait(Clock::time_point deadline) {
    int status = 0;
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done < 0 && errno != EINTR) break;
      // pid_ is kept here, which leaves the killing to the destructor.
      if (Clock::now() >= deadline) return -1;
      const timespec pause{0, 5000000};
      ::nanosleep(&pause, nullptr);
    }
    // Once reaped, the number may be given to another process, so the destructor must not signal
    // it.
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string runContained(const ContainLimits& limits, const std::function<std::string()>& work) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw ConvertError(std::string("cannot start the import: ") + strerror(errno));
  Descriptor readEnd(ends[0]);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[1]);
    throw ConvertError(std::string("cannot start the import: ") + strerror(errno));
  }
  if (pid == 0) {
    ::close(ends[0]);
    child(ends[1], limits, work);
  }
  ::close(ends[1]);
  // Declared after readEnd and so destroyed before it. The write end is closed above because the
  // read loop would otherwise never see the end of the pipe.
  Child running(pid);
  const std::string wallTime = "the import took longer than " + std::to_string(limits.wallSeconds) + " s; stopped";
  // One deadline for reading and reaping together, so a child that closes the pipe but lingers
  // gains no extra time.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.wallSeconds);

  std::string received;
  char buffer[1 << 16];
  for (;;) {
    pollfd readable{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      if (Clock::now() >= deadline) throw ConvertError(wallTime);
      continue;
    }
    const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
    // The extra byte is the tag: a result of exactly resultBytes passes, one byte more does not.
    if (received.size() > limits.resultBytes + 1) {
      throw ConvertError("the import's result is larger than " + std::to_string(limits.resultBytes / MiB) + " MiB");
    }
  }
  const int status = running.wait(deadline);
  if (status == -1) throw ConvertError(wallTime);

  // Looked at before the status, because the stack overflow message comes with a failing exit code
  // and is the better explanation.
  if (!received.empty() && received[0] == failureTag) throw ConvertError(printable(received.substr(1)));
  // The tag alone is not enough: exit status 0 says that the whole text was written, as
  // sendAndExit exits with childFailed when a write is cut short.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !received.empty() && received[0] == resultTag) {
    return received.substr(1);
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU) {
      throw ConvertError("the import took more than " + std::to_string(limits.cpuSeconds) +
                         " s of processor time; stopped");
    }
    if (signal == SIGKILL) throw ConvertError("the import was killed (out of processor time or memory)");
    // The library stops the process when one of its internal checks fails.
    if (signal == SIGABRT) throw ConvertError("the import library gave up on this file");
    // Null for a signal without a name, which then reads "SIG?"; a segmentation fault reads
    // "SIGSEGV".
    const char* name = sigabbrev_np(signal);
    throw ConvertError(std::string("the import crashed on this file (SIG") + (name ? name : "?") + ")");
  }
  throw ConvertError("the import ended without a result");
}

}  // namespace sv::plgconvert
