// The displays a person uses, each opened by name; the programs choose among them.
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace sv {

// Each nullptr with the reason when it cannot be opened here (a build without SDL2 has no window).
std::unique_ptr<Display> openWindowDisplay(const std::string& programName, std::string& whyNot);
std::unique_ptr<Display> openTerminalDisplay(std::string& whyNot);

}  // namespace sv
