// Placeholder until the window display lands.
#include "platform/display/select.h"

namespace sv {

std::unique_ptr<Display> openWindowDisplay(std::string& whyNot) {
  whyNot = "the window display is not built yet";
  return nullptr;
}

}  // namespace sv
