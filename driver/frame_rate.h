// The frames-per-second count in the top-left corner.
#pragma once

#include "platform/machine.h"

namespace sv {

class FrameRate {
 public:
  void start(Machine& machine) { lastSecond_ = machine.clockSeconds(); }
  void update(Machine& machine);
  float shown() const { return framesPerSecond_; }

 private:
  float frameCount_ = 0;
  float framesPerSecond_ = 0;
  float lastSecond_ = 0;
};

}  // namespace sv
