// Face shading with one fixed light, back-face culling, the draw list, and vertex shades.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

// Expects visibleCount 0; lists the faces whose rotated normal has y >= 0, in face order.
void shadeFaces(MeshStore& store, const RenderState& render, float maxShade);
// The same one face at a time, as first written: the definition the tuned loop must meet.
void shadeFacesPlain(MeshStore& store, const RenderState& render, float maxShade);

// The two halves of shadeFaces, for faces in parts: shades faces first..last and writes the seen
// ones, in order, from seenFaces[0] on (nothing past seenFaces[last - first]); returns how many.
int shadeFaceRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last,
                   std::int16_t* seenFaces);
// The depth keys of draw-list positions first..last.
void keyListedFaces(MeshStore& store, int first, int last);

// Every vertex gets the mean shade of the faces listed for it (0 when none is).
void averageVertexShades(MeshStore& store);
// The same for vertices first..last.
void averageVertexShades(MeshStore& store, int first, int last);

}  // namespace sv
