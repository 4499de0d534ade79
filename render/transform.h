// Rotation of every vertex into view space and its parallel projection onto the screen.
#pragma once

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY);
// The same for vertices first..last.
void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last);

// The same one vertex at a time, as first written: the definition the tuned loop must meet.
void transformVerticesPlain(MeshStore& store, const RenderState& render, float centreX, float centreY);

}  // namespace sv
