// One-time preparation of the object: centring and scaling, face normals.
#pragma once

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

inline constexpr float targetExtent = 30.0f;

void centreAndNormalise(Machine& machine, MeshStore& store);
void computeFaceNormals(Machine& machine, MeshStore& store);

}  // namespace sv
