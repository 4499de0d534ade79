// The grey ramp.
#include "driver/grey_palette.h"

namespace sv {

void setGreyPalette(Machine& machine, float maxShade) {
  const float last = maxShade;
  for (int i = 0; i <= last; ++i) machine.setPaletteEntry(i, i, i, i);
}

}  // namespace sv
