// Reading a text file without ever blocking the program: a file that is slow, endless or a pipe
// nobody writes is read in short waits, and between them the machine's display looks at its events.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <istream>
#include <streambuf>
#include <string>

namespace sv {

// How often the display gets to look while a file is read: well under the 0.2 s in which a
// request to end must act.
inline constexpr std::chrono::milliseconds fileLookInterval{20};

class WaitingFileBuffer final : public std::streambuf {
 public:
  explicit WaitingFileBuffer(std::function<void()> look) : look_(std::move(look)) {}
  ~WaitingFileBuffer() override { close(); }
  WaitingFileBuffer(const WaitingFileBuffer&) = delete;
  WaitingFileBuffer& operator=(const WaitingFileBuffer&) = delete;

  bool open(const std::string& name);  // false with errno set
  // Reads text instead of a file, which must outlive the reading.
  void openText(const std::string& text);
  bool isOpen() const { return fd_ >= 0 || inText_; }
  void close();

 protected:
  int_type underflow() override;

 private:
  void lookWhenDue();

  std::function<void()> look_;
  int fd_ = -1;
  bool inText_ = false;
  bool waits_ = false;  // a pipe or device, whose reads are polled for
  std::chrono::steady_clock::time_point lastLook_{};
  std::array<char, 65536> buffer_{};
};

// A stand-in for std::ifstream (the same open, is_open, close), whose reads call look at least
// every fileLookInterval. What look throws (the program ending) leaves the read that called it.
class FileInput final : public std::istream {
 public:
  explicit FileInput(std::function<void()> look);

  void open(const std::string& name, std::ios::openmode mode = std::ios::in);
  void openText(const std::string& text);
  bool is_open() const { return buffer_.isOpen(); }
  void close();

 private:
  WaitingFileBuffer buffer_;
};

}  // namespace sv
