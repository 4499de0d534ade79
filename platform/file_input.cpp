// Non-blocking file reads in short polls, with the display's look between them.
#include "platform/file_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sv {

bool WaitingFileBuffer::open(const std::string& name) {
  close();
  // Non-blocking: opening a pipe nobody writes returns at once, and every read can be waited for
  // in polls short enough for the display to keep looking.
  fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A regular file is always ready, so only pipes and devices are polled (some file systems, such
  // as node's under WebAssembly, cannot poll a file at all).
  struct stat status {};
  waits_ = fd_ >= 0 && ::fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode);
  lastLook_ = std::chrono::steady_clock::now();
  setg(buffer_.data(), buffer_.data(), buffer_.data());
  return fd_ >= 0;
}

void WaitingFileBuffer::openText(const std::string& text) {
  close();
  inText_ = true;
  char* begin = const_cast<char*>(text.data());  // only ever read
  setg(begin, begin, begin + text.size());
}

void WaitingFileBuffer::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  inText_ = false;
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

void WaitingFileBuffer::lookWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < fileLookInterval) return;
  lastLook_ = now;
  if (look_) look_();
}

WaitingFileBuffer::int_type WaitingFileBuffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  while (fd_ >= 0) {
    // Also while data flows: an endless file must not hold the display off either.
    lookWhenDue();
    if (fd_ < 0) break;  // look ended the program and closed the file
    // Poll before reading: a pipe that no writer has opened yet reads as its end, but polls as
    // not ready, so the wait for a writer goes on as a blocking open would wait.
    if (waits_) {
      pollfd ready{fd_, POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(fileLookInterval.count()));
      if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
      if (polled < 0) break;
    }
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got > 0) {
      setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
      return traits_type::to_int_type(*gptr());
    }
    if (got == 0) break;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    break;  // a directory, an I/O error: the end of the file, as it always read
  }
  return traits_type::eof();
}

FileInput::FileInput(std::function<void()> look) : std::istream(nullptr), buffer_(std::move(look)) {
  rdbuf(&buffer_);
  // What look throws goes on to the reader instead of turning into a stream state.
  exceptions(std::ios::badbit);
}

void FileInput::open(const std::string& name, std::ios::openmode) {
  if (buffer_.open(name)) {
    clear();
  } else {
    setstate(std::ios::failbit);
  }
}

void FileInput::openText(const std::string& text) {
  buffer_.openText(text);
  clear();
}

void FileInput::close() {
  if (!buffer_.isOpen()) {
    setstate(std::ios::failbit);
    return;
  }
  buffer_.close();
}

}  // namespace sv
