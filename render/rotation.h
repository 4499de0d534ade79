// The sine table of whole degrees and the rotation matrix built from it every frame.
#pragma once

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

// pi rounded to eleven decimals, over 180: the table's entries at 180 and 360 are tiny, not 0.
inline constexpr double degreesToRadians = 3.14159265359 / 180.0;

void buildSineTable(Machine& machine, MeshStore& store);

// Angles in whole degrees, 0 to 359.
void buildRotationMatrix(MeshStore& store, float angleX, float angleY, float angleZ);

}  // namespace sv
