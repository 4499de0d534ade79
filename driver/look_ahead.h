// The small mesh's threads: while the caller draws a frame, one worker lists the faces of the
// frame the pass leaves for when no key changes anything, and takes them as the drawing takes
// them. A frame whose state was not foreseen (a key turned, stopped or zoomed) is listed by the
// caller, and the foreseen list goes.
#pragma once

#include <vector>

#include "driver/face_list.h"
#include "driver/worker_pool.h"
#include "mesh/mesh_store.h"
#include "render/depth_sort.h"
#include "render/rasterizer.h"
#include "render/render_state.h"
#include "render/shading.h"

namespace sv {

class LookAhead {
 public:
  // What the drawing reads of one frame's list, apart from the store the lists are worked in.
  struct Frame {
    MeshStore list;                // the corners and this frame's vertex values and draw list
    std::vector<DrawnFace> taken;  // its faces as the drawing takes them
    int takenCount = 0;
    FrameState state;
    bool ready = false;
  };

  // Lists are worked in store (its vertex values and draw list, which nothing else reads while a
  // pass runs), with a render state and sort scratch of the look-ahead's own; render gives the
  // sine table. false from started() where the pool got no worker.
  LookAhead(MeshStore& store, const VertexShadeOrder& order, const RenderState& render);
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  bool started() const { return pool_.threads() > 1; }

  // The frame of state now, ready to draw (listed here unless it was foreseen); the worker starts
  // on the state next meanwhile. finish() waits for it; nothing in the store may change before.
  const Frame& start(const FrameState& now, const FrameState& next);
  void finish();

 private:
  void list(Frame& frame, const FrameState& state);

  MeshStore& store_;
  const VertexShadeOrder& order_;
  RenderState render_;  // the matrix the lists are made with; the drawing has its own
  DepthSortScratch sort_;
  Frame frames_[2];
  int current_ = 0;
  FrameState next_;
  // The worker's task; the pool refers to it while it runs.
  struct ListNext {
    LookAhead* ahead;
    void operator()(int) const { ahead->list(ahead->frames_[1 - ahead->current_], ahead->next_); }
  } listNext_{this};
  WorkerPool pool_{2};
};

}  // namespace sv
