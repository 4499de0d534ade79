// The vertex-face table: the faces that meet at each vertex, for the per-frame vertex shades.
#pragma once

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

// One pass over the faces fills every vertex's row; the percentage display runs over the
// vertices as the plain scan shows it.
void buildVertexFaces(Machine& machine, MeshStore& store);

// The plain twin: every face tested for every vertex, so its cost grows with their product. It
// gives the same table and the same text screen.
void scanVertexFaces(Machine& machine, MeshStore& store);

}  // namespace sv
