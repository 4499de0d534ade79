// Where a frame is drawn and how it reaches the screen: the frame image, or the sample grid.
#pragma once

#include "mesh/mesh_store.h"
#include "platform/machine.h"

namespace sv {

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // At start-up, right after the banner: allocate the target.
  virtual void create(Machine& machine) = 0;
  // At start-up, right after the sine table.
  virtual void prepare(Machine&) {}
  // This frame's listed faces, farthest first.
  virtual void drawVisibleFaces(MeshStore& store) = 0;
  // Once the faces are drawn: put the frame on the screen and make the target ready for the next.
  virtual void show(Machine& machine) = 0;
};

}  // namespace sv
