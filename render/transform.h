// Rotation of every vertex into view space and its parallel projection onto the screen.
#pragma once

#include "mesh/mesh_store.h"

namespace sv {

void transformVertices(MeshStore& store, float centreX, float centreY);

}  // namespace sv
