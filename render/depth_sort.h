// Depth ordering of the draw list: ascending depth key, face numbers moved with their keys.
#pragma once

#include "mesh/mesh_store.h"

namespace sv {

// Sorts positions lo..hi of depthKey, and drawList with it.
void sortFaces(MeshStore& store, int lo, int hi);

}  // namespace sv
