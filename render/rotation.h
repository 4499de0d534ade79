// The sine table of whole degrees and the rotation matrix built from it every frame.
#pragma once

#include "platform/machine.h"
#include "render/render_state.h"

namespace sv {

// pi rounded to eleven decimals, over 180: the table's entries at 180 and 360 are tiny, not 0.
inline constexpr double degreesToRadians = 3.14159265359 / 180.0;

void buildSineTable(Machine& machine, RenderState& render);

// Angles in whole degrees, 0 to 359.
void buildRotationMatrix(RenderState& render, float angleX, float angleY, float angleZ);

}  // namespace sv
