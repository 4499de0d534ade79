// Shared pieces of the foundation tests: a machine on a display that shows nothing and lets a
// test watch the screen, a scratch directory per test, and a whole program run on the headless
// display with its exit status and standard error.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/display.h"
#include "platform/display/headless.h"
#include "platform/machine.h"
#include "programs/variants.h"

namespace svtest {

// Shows nothing. Keys in `pending` enter the buffer at the next poll; the hooks let a test see
// the screen whenever the machine reports a change.
class WatchDisplay final : public sv::Display {
 public:
  std::vector<std::string> pending;
  std::function<void(sv::Machine&)> onScreenChanged;
  std::function<void(sv::Machine&)> onPoll;
  int polls = 0;
  int restores = 0;

  void screenChanged(sv::Machine& machine) override {
    if (onScreenChanged) onScreenChanged(machine);
  }
  void keyPoll(sv::Machine& machine) override {
    ++polls;
    for (const std::string& key : pending) machine.keys().push(key);
    pending.clear();
    if (onPoll) onPoll(machine);
  }
  void restore() override { ++restores; }
};

struct TestMachine {
  WatchDisplay display;
  sv::VirtualClock clock{36000.0, 0.05};
  sv::Machine machine{display, clock};
};

// A directory of the current test's own, removed when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = std::filesystem::temp_directory_path() / ("viewer-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Writes the bytes as they are (no line-end translation) and returns the file's path.
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << content;
    return path(name);
  }

 private:
  std::filesystem::path dir_;
};

inline std::string dataFile(const std::string& name) { return std::string(VIEWER_SOURCE_DIR) + "/tests/data/" + name; }

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunResult {
  int status = 0;
  std::string errors;     // standard error
  bool restored = false;  // the display was given back
  int passes = 0;         // main-loop passes made
};

// shadeview on the headless display, on the given object file, until its first pass or an error.
inline RunResult runShadeview(const std::string& objectFile, sv::HeadlessDisplay::Script script = {}) {
  sv::HeadlessDisplay display(std::move(script), 1);
  sv::VirtualClock clock(36000.0, 0.05);
  sv::ProgramVariant variant = sv::makeShadeview();
  variant.settings.objectFileName = objectFile;
  testing::internal::CaptureStderr();
  RunResult result;
  result.status = sv::runProgram(display, clock, *variant.target, variant.settings);
  result.errors = testing::internal::GetCapturedStderr();
  result.restored = display.restored();
  result.passes = display.passes();
  return result;
}

}  // namespace svtest
