// A program's run on the display its entry chose, and what the run's end means for the exit status.
#pragma once

#include "driver/viewer.h"
#include "platform/display.h"

namespace sv {

// Exit status 0 when the program ends through endProgram, non-zero with the message on standard
// error (1) when a platform error or any other exception ends it. The display is restored on every
// path, before the message.
int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program);

}  // namespace sv
