// The grey ramp that the shades index.
#pragma once

#include "platform/machine.h"

namespace sv {

// Palette entries 0..maxShade become the greys (i, i, i).
void setGreyPalette(Machine& machine, float maxShade);

}  // namespace sv
