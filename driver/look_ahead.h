// The small mesh's threads: while the caller draws a frame, one worker takes the next frame's faces
// as the drawing takes them and another lists the faces of the frame after, for the states the pass
// leaves when no key changes anything. A frame whose state was not foreseen (a key turned, stopped
// or zoomed) is listed by the caller, and whatever was worked out ahead goes. (One worker listing
// and taking the next frame alone is simpler, but from a few thousand faces its part outlasts the
// drawing.)
#pragma once

#include <vector>

#include "driver/face_list.h"
#include "driver/worker_pool.h"
#include "mesh/mesh_store.h"
#include "render/depth_sort.h"
#include "render/face_source.h"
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
    bool listed = false, takenDone = false;
  };

  // Lists are worked in store (its vertex values and draw list, which nothing else reads while a
  // pass runs), with a render state and sort scratch of the look-ahead's own; render gives the
  // sine table. Two workers at most (with one it works out the next frames in turn); false from
  // started() where the pool got no worker.
  LookAhead(int threads, MeshStore& store, const VertexShadeOrder& order, const RenderState& render);
  LookAhead(const LookAhead&) = delete;
  LookAhead& operator=(const LookAhead&) = delete;
  bool started() const { return pool_.threads() > 1; }

  // The frame of state now, ready to draw (listed here unless it was foreseen); the workers start
  // on the states next and after meanwhile. finish() does here what no worker has begun and
  // waits for the rest; nothing in the store may change before.
  const Frame& start(const FrameState& now, const FrameState& next, const FrameState& after);
  void finish();

 private:
  void list(Frame& frame, const FrameState& state);
  static void take(Frame& frame);
  void workAhead(int task);

  MeshStore& store_;
  const VertexShadeOrder& order_;
  RenderState render_;  // the matrix the lists are made with; the drawing has its own
  DepthSortScratch sort_;
  Frame frames_[3];
  int current_ = -1, next_ = -1, after_ = -1;  // the sets of this frame and the two after (-1: none yet)
  bool nextListed_ = false;
  FrameState nextState_, afterState_;
  // The workers' task; the pool refers to it while they run.
  struct WorkAhead {
    LookAhead* ahead;
    void operator()(int task) const { ahead->workAhead(task); }
  } workAhead_{this};
  WorkerPool pool_;
};

}  // namespace sv
