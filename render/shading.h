// Face shading with one fixed light, back-face culling, the draw list, and vertex shades.
#pragma once

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

// Expects visibleCount 0; lists the faces whose rotated normal has y >= 0, in face order.
void shadeFaces(MeshStore& store, const RenderState& render, float maxShade);
// The same one face at a time, as first written: the definition the tuned loop must meet.
void shadeFacesPlain(MeshStore& store, const RenderState& render, float maxShade);

// Every vertex gets the mean shade of the faces listed for it (0 when none is).
void averageVertexShades(MeshStore& store);

}  // namespace sv
