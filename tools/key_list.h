// capture's --keys list: comma-separated elements, each a sequence of keys for one moment of the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/display/headless.h"
#include "tools/usage_error.h"

namespace sv {

// Element 0 is pressed at the "Press a key" wait, element k before pass k polls the keyboard.
// A character is itself; <esc>, <space>, <comma>, <lt>, <gt>, <enter>, <up>, <down>, <left>,
// <right> and <f1> to <f12> name one key each (the arrows and function keys are extended keys).
// <press X Y>, <drag X Y>, <release X Y>, <click X Y> and <wheel N> are the pointer's events at the screen
// pixel X, Y (the mouse button held, or a finger) and N wheel steps (up, away from the user, is positive):
// element k's happen at k times pointerElementMillis, after the element's keys, and become the keys
// the displays make of them (platform/pointer_keys.h), with elements added after the last one
// until the pointer has given all its keys.
// A list that cannot be read, or whose keys would overfill the key buffer, is a UsageError whose
// message names the element at fault.
inline constexpr std::int64_t pointerElementMillis = 20;

HeadlessDisplay::Script parseKeyList(std::string_view list);

}  // namespace sv
