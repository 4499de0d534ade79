// The frame-rate count: frames counted over windows of just over a second of the clock.
#include "driver/frame_rate.h"

namespace sv {

void FrameRate::update(Machine& machine) {
  const float now = machine.clockSeconds();
  // The clock starts again at midnight; a reading below the window's start closes it too, or the
  // figure would freeze for nearly a day.
  if (static_cast<double>(lastSecond_) + 1 < now || now < lastSecond_) {
    lastSecond_ = now;
    framesPerSecond_ = frameCount_;
    frameCount_ = 0;
  }
  frameCount_ = frameCount_ + 1;
  machine.moveCursor(1, 1);
  machine.printNumber(framesPerSecond_);
}

}  // namespace sv
