// Page keyboard events to machine keys. KeyboardEvent.key already knows the layout, Shift and dead
// keys, so a printable character comes as typed; the named keys the program knows become Escape,
// Enter and the extended keys; the rest stays the browser's (Tab, F11, F12, its shortcuts).
#pragma once

#include <string>
#include <string_view>

namespace sv {

struct WebModifiers {
  bool ctrl = false, alt = false, meta = false;
};

// The machine key for a key-down whose KeyboardEvent.key is `key`, or "" when the key is left to
// the browser and keeps its default action.
std::string machineKeyFromWeb(std::string_view key, WebModifiers modifiers);

}  // namespace sv
