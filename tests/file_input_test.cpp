// Reading the object file never shuts the display out: a pipe nobody writes, a writer that
// stalls, or a long read all let the display look at its events, and what it does there (ending
// the program) leaves the read at once.
#include "platform/file_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "tests/machine_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts the machine's looks while it waits for a file, and acts on the n-th.
class LookingDisplay final : public sv::Display {
 public:
  int looks = 0;
  int restores = 0;
  std::function<void(sv::Machine&, int)> onLook;

  void waiting(sv::Machine& machine) override {
    ++looks;
    if (onLook) onLook(machine, looks);
  }
  void keyPoll(sv::Machine&) override {}
  void restore() override { ++restores; }
};

struct LookingMachine {
  LookingDisplay display;
  sv::VirtualClock clock{36000.0, 0.05};
  sv::Machine machine{display, clock};
};

std::string makeFifo(const svtest::ScratchDir& dir) {
  const std::string path = dir.path("teapot.plg");
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

// Writes text into the pipe once it has been opened for reading (open blocks until then), after
// the delay, and closes it.
std::thread writeLater(const std::string& path, std::string text, std::chrono::milliseconds delay) {
  return std::thread([path, text = std::move(text), delay] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::this_thread::sleep_for(delay);
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
  });
}

TEST(FileInputTest, APipeNobodyWritesYetIsWaitedForWhileTheDisplayLooks) {
  svtest::ScratchDir dir;
  LookingMachine t;
  const std::string path = makeFifo(dir);
  const Clock::time_point start = Clock::now();
  t.machine.openTextFile(path);  // at once, with no writer
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
  std::thread writer = writeLater(path, "cube 8 12\r\nnext\r\n", std::chrono::milliseconds(200));
  EXPECT_EQ(t.machine.readTextLine(), "cube 8 12");
  EXPECT_EQ(t.machine.readTextLine(), "next");
  EXPECT_THROW(t.machine.readTextLine(), sv::PlatformError);  // the writer has gone: the end
  writer.join();
  // About one look each 20 ms of the 200 ms wait.
  EXPECT_GE(t.display.looks, 5);
  EXPECT_LE(t.display.looks, 15);
}

TEST(FileInputTest, EndingTheProgramWhileWaitingLeavesTheReadAndClosesTheFile) {
  svtest::ScratchDir dir;
  LookingMachine t;
  const std::string path = makeFifo(dir);
  t.display.onLook = [](sv::Machine& machine, int look) {
    if (look == 3) machine.endProgram();
  };
  t.machine.openTextFile(path);
  const Clock::time_point start = Clock::now();
  EXPECT_THROW(t.machine.readTextLine(), sv::ProgramEnd);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(t.display.looks, 3);
  EXPECT_EQ(t.display.restores, 1);
  EXPECT_THROW(t.machine.readTextLine(), sv::PlatformError);  // nothing is open any more
}

TEST(FileInputTest, AWriterThatStallsMidLineKeepsTheDisplayLooking) {
  svtest::ScratchDir dir;
  LookingMachine t;
  const std::string path = makeFifo(dir);
  t.machine.openTextFile(path);
  // The writer sends half a line and stalls; the display ends the program a while later.
  std::thread writer([&] {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = write(fd, "1 3 0 1", 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    close(fd);
  });
  t.display.onLook = [](sv::Machine& machine, int look) {
    if (look == 5) machine.endProgram();
  };
  EXPECT_THROW(t.machine.readTextLine(), sv::ProgramEnd);
  writer.join();
  EXPECT_EQ(t.display.looks, 5);
}

TEST(FileInputTest, ALongReadLetsTheDisplayLookToo) {
  svtest::ScratchDir dir;
  LookingMachine t;
  std::string content;
  for (int i = 0; i < 400'000; ++i) content += "-0.123456 0.654321 1.000000 and so on to fill a long line\n";
  t.machine.openTextFile(dir.write("long.plg", content));
  const Clock::time_point start = Clock::now();
  int lines = 0;
  try {
    for (;;) {
      t.machine.readTextLine();
      ++lines;
    }
  } catch (const sv::PlatformError&) {
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  EXPECT_EQ(lines, 400'000);
  // A look each 20 ms of reading, however fast the data comes (at the next buffer's refill, so
  // a slow build may stretch the interval).
  EXPECT_GE(t.display.looks, took / (2 * sv::fileLookInterval)) << took.count() << " ms";
  EXPECT_GE(t.display.looks, 1) << took.count() << " ms";
}

TEST(FileInputTest, BehavesAsAnInputFileStream) {
  svtest::ScratchDir dir;
  sv::FileInput in([] {});
  EXPECT_FALSE(in.is_open());
  in.open(dir.path("absent"), std::ios::binary);
  EXPECT_FALSE(in.is_open());
  EXPECT_TRUE(in.fail());
  in.open(dir.write("three.txt", "abc"), std::ios::binary);
  ASSERT_TRUE(in.is_open());
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.peek(), 'a');
  EXPECT_EQ(in.get(), 'a');
  EXPECT_EQ(in.get(), 'b');
  EXPECT_EQ(in.get(), 'c');
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.bad());
  in.close();
  EXPECT_FALSE(in.is_open());
  // A directory opens and reads as an empty file, as a file stream reads it.
  in.clear();
  in.open(dir.path(""), std::ios::binary);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

}  // namespace
