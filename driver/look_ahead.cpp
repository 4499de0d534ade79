// The next frame's list worked out on a worker while this one is drawn.
#include "driver/look_ahead.h"

#include <algorithm>

namespace sv {

LookAhead::LookAhead(MeshStore& store, const VertexShadeOrder& order, const RenderState& render)
    : store_(store), order_(order), render_(render) {
  sort_.reserve(store.polyBound + 1);
  // Each set holds only what the drawing reads: the corners, and room for the frame's values.
  for (Frame& frame : frames_) {
    MeshStore& list = frame.list;
    list.nPoints = store.nPoints, list.nPolys = store.nPolys;
    list.pointBound = store.pointBound, list.polyBound = store.polyBound;
    list.polyVert = store.polyVert;
    for (auto* values : {&list.screenX, &list.screenY}) values->assign(store.screenX.size(), 0);
    list.offRange.assign(store.offRange.size(), 0);
    list.vertShade.assign(store.vertShade.size(), 0.0f);
    list.drawList.assign(store.drawList.size(), 0);
    frame.taken.assign(static_cast<std::size_t>(store.polyBound) + 1, DrawnFace{});
  }
}

void LookAhead::list(Frame& frame, const FrameState& state) {
  store_.visibleCount = 0;
  listFaces(store_, render_, order_, sort_, state);
  MeshStore& to = frame.list;
  const auto vertices = store_.screenX.size();
  std::copy_n(store_.screenX.begin(), vertices, to.screenX.begin());
  std::copy_n(store_.screenY.begin(), vertices, to.screenY.begin());
  std::copy_n(store_.offRange.begin(), vertices, to.offRange.begin());
  std::copy_n(store_.vertShade.begin(), vertices, to.vertShade.begin());
  std::copy_n(store_.drawList.begin(), static_cast<std::size_t>(store_.visibleCount) + 1, to.drawList.begin());
  to.visibleCount = store_.visibleCount;
  frame.takenCount = takeVisibleFaces(to, frame.taken.data());
  frame.state = state;
  frame.ready = true;
}

const LookAhead::Frame& LookAhead::start(const FrameState& now, const FrameState& next) {
  Frame* frame = &frames_[current_];
  Frame* ahead = &frames_[1 - current_];
  // The frame foreseen is in the other set.
  if (ahead->ready && ahead->state.sameAs(now)) {
    std::swap(frame, ahead);
    current_ = 1 - current_;
  } else {
    list(*frame, now);
  }
  ahead->ready = false;
  next_ = next;
  pool_.start(1, listNext_);
  return *frame;
}

void LookAhead::finish() {
  pool_.finish();
  // The store as a pass leaves it, its list emptied; the next frame's is in its set.
  store_.visibleCount = 0;
}

}  // namespace sv
