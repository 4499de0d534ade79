// A program's entry: runs the viewer on a display and turns its ending into an exit status.
#pragma once

#include "driver/viewer.h"
#include "platform/display/display.h"

namespace sv {

// Exit status 0 when the program ends through endProgram (or a scripted run stops), non-zero
// with the message on standard error when a platform error ends it. The display is restored
// on every path.
int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program);

// The same, for a program that uses the first display that can be opened here.
int runOnBestDisplay(RenderTarget& target, const ProgramSettings& program);

}  // namespace sv
