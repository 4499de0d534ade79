// A frame's face list in one thread, and what it depends on.
#pragma once

#include "mesh/mesh_store.h"
#include "render/depth_sort.h"
#include "render/render_state.h"
#include "render/shading.h"

namespace sv {

// What a frame's face list depends on besides the object's shape, which changes only when the
// object does (objectChanges counts those changes).
struct FrameState {
  float angleX = 0, angleY = 0, angleZ = 0;
  float centreX = 0, centreY = 0, maxShade = 0;
  int objectChanges = 0;

  // Bit for bit: a list made for one state is drawn only for that very state.
  bool sameAs(const FrameState& other) const;
};

// Rotate, project, shade, cull and sort into the store's list (which starts from its visibleCount),
// with render's matrix made for the state's angles.
void listFaces(MeshStore& store, RenderState& render, const VertexShadeOrder& order, DepthSortScratch& sort,
               const FrameState& state);

}  // namespace sv
