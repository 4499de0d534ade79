// Headless display: scripted keys, frames handed to a callback, no output of its own.
#include "platform/display/headless.h"

#include "platform/machine.h"

namespace sv {

HeadlessDisplay::HeadlessDisplay(Script script, int frameLimit) : script_(std::move(script)), frameLimit_(frameLimit) {}

void HeadlessDisplay::beforeModeSwitch(Machine& machine) {
  if (machine.mode() == VideoMode::text && onTextScreen) onTextScreen(machine);
}

void HeadlessDisplay::pushElement(Machine& machine, std::size_t index) {
  if (index >= script_.size()) return;
  for (const std::string& key : script_[index]) machine.keys().push(key);
}

void HeadlessDisplay::keyPoll(Machine& machine) {
  if (machine.mode() == VideoMode::text) {
    // The "Press a key" wait: its element is pressed once.
    if (!waitFed_) {
      waitFed_ = true;
      if (script_.empty() || script_[0].empty()) {
        machine.keys().push(" ");
      } else {
        pushElement(machine, 0);
      }
    }
    return;
  }
  ++passes_;
  pushElement(machine, static_cast<std::size_t>(passes_));
  if (onFrame) onFrame(passes_, machine);
  if (frameLimit_ > 0 && passes_ >= frameLimit_) machine.endProgram();
}

}  // namespace sv
