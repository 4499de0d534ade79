// The window display of a build made without SDL2: it never opens, so the terminal is offered.
#include "platform/display/displays.h"

namespace sv {

std::unique_ptr<Display> openWindowDisplay(const std::string&, std::string& whyNot) {
  whyNot = "this build has no window display (SDL2 was not found when it was built)";
  return nullptr;
}

}  // namespace sv
