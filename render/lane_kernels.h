// The tuned kernels, one source compiled once per lane width (render/lane_kernels.cpp), and the one
// place that picks the width this processor runs.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "render/face_light.h"
#include "render/render_state.h"
#include "render/shading.h"

namespace sv {

struct FaceSetUp;

// Each kernel does what its plain twin does for as many items as fill whole groups of lanes and
// returns where it stopped; the plain twin does the rest.
struct LaneKernels {
  int width;
  // Vertices first..last (transformVertices).
  int (*transform)(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last);
  // Faces first..last (shadeFaceRange): each seen face's number written from seenFaces[seenCount]
  // on, and counted there; writes no further than the place of the last face handled.
  int (*shadeFaces)(MeshStore& store, const FaceLight& light, float maxShade, int first, int last,
                    std::int16_t* seenFaces, int& seenCount);
  // Draw-list positions first..last (keyListedFaces).
  int (*keyFaces)(MeshStore& store, int first, int last);
  // Positions p..end-1 of one group of the vertex order (averageVertexShades).
  int (*averageShades)(MeshStore& store, const VertexShadeOrder& order, const VertexShadeOrder::Group& group, int p,
                       int end);
  // The spans of the faces of slots base..base+width-1 (render/face_batch.h).
  void (*setUpFaces)(FaceSetUp& faces, int base);
};

namespace lanes {

// The kernels of the widest lanes this processor has, unless a width is forced.
const LaneKernels& kernels();
// Whether this build and processor run lanes of that width (4, 8 or 16).
bool widthUsable(int width);
// Forces a usable width (tests compare every width with the plain twins); 0 gives the choice back.
void forceWidth(int width);

}  // namespace lanes
}  // namespace sv
