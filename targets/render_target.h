// Where a frame is drawn and how it reaches the screen: the one question in which the two programs
// differ, answered by the frame image (shadeview) or the sample grid (smoothview).
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "platform/machine.h"
#include "render/render_state.h"

namespace sv {

struct DrawnFace;

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // At start-up, right after the banner: allocate the target.
  virtual void create() = 0;
  // At start-up, right after the sine table.
  virtual void prepare() {}
  // This frame's listed faces, farthest first.
  virtual void drawVisibleFaces(const MeshStore& store, RenderState& render) = 0;
  // The faces at the draw-list positions given, in that order, clipped to a band of rows; bands
  // that do not overlap may be drawn at the same time, each with its own render state.
  virtual void drawBand(const MeshStore& store, RenderState& render, RowBand band, const std::int16_t* positions,
                        int count) = 0;
  // The faces takeVisibleFaces gave for this frame's list (store), drawn as drawVisibleFaces would.
  virtual void drawTakenFaces(const MeshStore& store, RenderState& render, const DrawnFace* faces, int count) = 0;
  // Once the faces are drawn: put the frame on the screen and make the target ready for the next.
  virtual void show(Machine& machine) = 0;
};

}  // namespace sv
