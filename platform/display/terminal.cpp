// Placeholder until the terminal display lands.
#include "platform/display/select.h"

namespace sv {

std::unique_ptr<Display> openTerminalDisplay(std::string& whyNot) {
  whyNot = "the terminal display is not built yet";
  return nullptr;
}

}  // namespace sv
