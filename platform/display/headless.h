// The headless display: shows nothing, takes its keys from a script, and hands each frame and
// the start-up text screen to whoever runs it (tests, capture, benchmarks).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace sv {

class HeadlessDisplay final : public Display {
 public:
  // script[0] is pressed at the "Press a key" wait (a space when it is missing or empty); script[k]
  // enters the key buffer just before pass k polls the keyboard. Each element is a list of keys.
  using Script = std::vector<std::vector<std::string>>;

  // With a frame limit, the run ends through endProgram once that many passes are shown.
  explicit HeadlessDisplay(Script script = {}, int frameLimit = 0);

  // Called at pass k's poll, after the frame is shown, before its key is taken.
  std::function<void(int pass, const Machine&)> onFrame;
  // Called with the text screen as it stands just before the switch to graphics.
  std::function<void(const Machine&)> onTextScreen;

  void beforeModeSwitch(Machine& machine) override;
  void keyPoll(Machine& machine) override;
  void restore() override { restored_ = true; }

  int passes() const { return passes_; }
  bool restored() const { return restored_; }

 private:
  void pushElement(Machine& machine, std::size_t index);

  Script script_;
  int frameLimit_;  // 0: no limit
  int passes_ = 0;
  bool waitFed_ = false;
  bool restored_ = false;
};

}  // namespace sv
