// The one place where a program's display is chosen.
#pragma once

#include <memory>
#include <string>

#include "platform/display/display.h"

namespace sv {

// VIEWER_DISPLAY=window or =terminal forces a display; unset, the window is tried first and the
// terminal next when standard output is one. nullptr, with the reason, when none can be opened.
std::unique_ptr<Display> openDisplay(const std::string& programName, std::string& whyNot);

// Each nullptr with the reason when it cannot be opened here.
std::unique_ptr<Display> openWindowDisplay(const std::string& programName, std::string& whyNot);
std::unique_ptr<Display> openTerminalDisplay(std::string& whyNot);

}  // namespace sv
