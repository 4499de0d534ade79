// What the window display offers besides openWindowDisplay: a window for timing its own work.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/display/window_layout.h"

namespace sv {

// The window display as the programs open it, at the given size, but never waiting: no vsync and
// no timer, so each key poll costs only what the display does for a frame (events, the picture,
// the upload, the scaling and the present). nullptr with the reason when it cannot be opened.
std::unique_ptr<Display> openUnpacedWindowDisplay(const std::string& programName, Size size, std::string& whyNot);

}  // namespace sv
