// The vertex-face table: the faces that meet at each vertex, for the per-frame vertex shades.
#pragma once

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

void buildVertexFaces(Machine& machine, MeshStore& store);

}  // namespace sv
