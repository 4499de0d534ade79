// capture's --keys list: comma-separated elements, each a sequence of keys for one moment of the run.
#pragma once

#include <string_view>

#include "platform/display/headless.h"
#include "tools/usage_error.h"

namespace sv {

// Element 0 is pressed at the "Press a key" wait, element k before pass k polls the keyboard.
// A character is itself; <esc>, <space>, <comma>, <lt>, <gt>, <enter>, <up>, <down>, <left>,
// <right> and <f1> to <f12> name one key each (the arrows and function keys are extended keys).
// A list that cannot be read, or whose keys would overfill the key buffer, is a UsageError whose
// message names the element at fault.
HeadlessDisplay::Script parseKeyList(std::string_view list);

}  // namespace sv
