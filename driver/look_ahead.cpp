// The next frame's list worked out on a worker while this one is drawn.
#include "driver/look_ahead.h"

#include <algorithm>

namespace sv {

LookAhead::LookAhead(int threads, MeshStore& store, const VertexShadeOrder& order, const RenderState& render)
    : store_(store), order_(order), render_(render), pool_(std::min(threads, 3)) {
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
  frame.state = state;
  frame.listed = true;
}

void LookAhead::take(Frame& frame) {
  frame.takenCount = takeVisibleFaces(frame.list, frame.taken.data());
  frame.takenDone = true;
}

const LookAhead::Frame& LookAhead::start(const FrameState& now, const FrameState& next, const FrameState& after) {
  if (current_ < 0 || !frames_[current_].takenDone || !frames_[current_].state.sameAs(now)) {
    for (Frame& frame : frames_) frame.listed = frame.takenDone = false;
    current_ = 0;
    next_ = -1;
    list(frames_[0], now);
    take(frames_[0]);
  }
  nextListed_ = next_ >= 0 && frames_[next_].listed && frames_[next_].state.sameAs(next);
  if (!nextListed_) next_ = (current_ + 1) % 3;
  after_ = 3 - current_ - next_;
  frames_[next_].takenDone = false;
  frames_[after_].listed = frames_[after_].takenDone = false;
  nextState_ = next;
  afterState_ = after;
  pool_.start(2, workAhead_);
  return frames_[current_];
}

// The store is worked in by one task at a time: where the next frame is not listed yet, one task
// lists it and the frame after in turn.
void LookAhead::workAhead(int task) {
  Frame& next = frames_[next_];
  Frame& after = frames_[after_];
  if (task == 0) {
    if (!nextListed_) list(next, nextState_);
    take(next);
    if (!nextListed_) list(after, afterState_);
  } else if (nextListed_) {
    list(after, afterState_);
  }
}

void LookAhead::finish() {
  pool_.finish();
  // The store as a pass leaves it, its list emptied; the next frames' are in their sets.
  store_.visibleCount = 0;
  if (current_ >= 0) {
    current_ = next_;
    next_ = after_;
  }
}

}  // namespace sv
