// capture's --keys list: comma-separated elements, each a sequence of keys for one moment of the run.
#pragma once

#include <stdexcept>
#include <string_view>

#include "platform/display/headless.h"

namespace sv {

// A list that cannot be read, or whose keys would overfill the key buffer; the message names the
// element at fault.
class KeyListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Element 0 is pressed at the "Press a key" wait, element k before pass k polls the keyboard.
// A character is itself; <esc>, <space>, <comma>, <lt>, <gt>, <enter>, <up>, <down>, <left>,
// <right> and <f1> to <f12> name one key each (the arrows and function keys are extended keys).
HeadlessDisplay::Script parseKeyList(std::string_view list);

}  // namespace sv
