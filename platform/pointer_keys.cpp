// Gestures to keys: a drag catches the object (x) and turns it with the pointer's speed (q a w s e
// d presses), letting go keeps the speed of the last moment, the wheel and a pinch zoom (+ -), a
// double click stops (x), the secondary button goes back to the start (r), and a tap on the text
// screen passes the prompt.
#include "platform/pointer_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sv {

PointerKeys::Finger* PointerKeys::finger(int id) {
  for (Finger& f : fingers_) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

void PointerKeys::down(int id, double x, double y, PointerMillis now) {
  if (finger(id) || down_ == static_cast<int>(fingers_.size())) return;
  Finger* free = finger(-1);
  *free = Finger{id, x, y};
  ++down_;
  if (down_ == 2) {
    // A second finger ends the drag where it stands and starts a pinch.
    held_ = dragging_ = false;
    pinchFrom_ = std::hypot(fingers_[0].x - fingers_[1].x, fingers_[0].y - fingers_[1].y);
    clicked_ = false;
    return;
  }
  tap_ = true;
  if (clicked_ && now - clickTime_ <= pointer::doubleClickTime &&
      std::hypot(x - clickX_, y - clickY_) <= pointer::doubleClickDistance) {
    stop_ = true;
    clicked_ = false;
  }
  held_ = true;
  dragging_ = false;
  downX_ = x;
  downY_ = y;
  path_[0] = Sample{now, x, y};
  pathLength_ = 1;
}

void PointerKeys::move(int id, double x, double y, PointerMillis now) {
  Finger* f = finger(id);
  if (!f) return;
  f->x = x;
  f->y = y;
  if (down_ == 2) {
    pinchTo(std::hypot(fingers_[0].x - fingers_[1].x, fingers_[0].y - fingers_[1].y));
    return;
  }
  if (!held_) return;
  if (!dragging_) {
    if (std::hypot(x - downX_, y - downY_) < pointer::dragStart) return;
    // Caught: whatever turning there was stops, and the drag's own presses count from rest.
    dragging_ = true;
    stop_ = true;
    clicked_ = false;
    givenAcross_ = givenUpDown_ = wantAcross_ = wantUpDown_ = 0;
    path_[0] = Sample{now, x, y};
    pathLength_ = 1;
    return;
  }
  if (pathLength_ == static_cast<int>(path_.size())) {
    std::move(path_.begin() + 1, path_.end(), path_.begin());
    --pathLength_;
  }
  path_[pathLength_++] = Sample{now, x, y};
}

void PointerKeys::up(int id, double x, double y, PointerMillis now) {
  if (!finger(id)) return;
  move(id, x, y, now);
  *finger(id) = Finger{};
  --down_;
  if (!held_) return;
  if (dragging_) {
    // Let go: the speed of the last moment stays.
    wantAcross_ = target(now, true);
    wantUpDown_ = target(now, false);
  } else {
    clicked_ = true;
    clickTime_ = now;
    clickX_ = x;
    clickY_ = y;
  }
  held_ = dragging_ = false;
}

void PointerKeys::cancel() {
  fingers_.fill(Finger{});
  down_ = 0;
  held_ = dragging_ = false;
  clicked_ = false;
}

void PointerKeys::wheel(int steps) {
  zoomSteps_ = std::clamp(zoomSteps_ + steps, -pointer::mostZoomSteps, pointer::mostZoomSteps);
}

void PointerKeys::wayBack() { wayBack_ = true; }

void PointerKeys::pinchTo(double distance) {
  if (pinchFrom_ <= 0) {
    pinchFrom_ = distance;
    return;
  }
  while (distance >= pinchFrom_ * pointer::pinchStep) {
    wheel(1);
    pinchFrom_ *= pointer::pinchStep;
  }
  while (distance * pointer::pinchStep <= pinchFrom_) {
    wheel(-1);
    pinchFrom_ /= pointer::pinchStep;
  }
}

// The presses the pointer's speed over the last window asks for: its way across (e, or d when
// negative) or up the screen (q, or a). The turn follows the pointer with the object at rest: e
// brings the front to the right, q brings it up.
int PointerKeys::target(PointerMillis now, bool across) const {
  if (pathLength_ == 0) return 0;
  // Where the pointer was a window ago: the last sample at or before then, or the drag's start.
  int base = 0;
  while (base + 1 < pathLength_ && path_[base + 1].time <= now - pointer::speedWindow) ++base;
  const Sample& from = path_[base];
  const Sample& to = path_[pathLength_ - 1];
  const double moved = across ? to.x - from.x : from.y - to.y;
  const double perSecond = moved * 1000.0 / static_cast<double>(pointer::speedWindow);
  const double presses = std::trunc(perSecond / pointer::pixelsPerSecondPerPress);
  return static_cast<int>(std::clamp(presses, double{-pointer::mostPresses}, double{pointer::mostPresses}));
}

void PointerKeys::keys(PointerMillis now, int room, bool textScreen, std::vector<std::string>& out) {
  lastCall_ = now;
  if (tap_ && textScreen && room > 0) {
    out.emplace_back(" ");
    --room;
  }
  tap_ = false;
  if (textScreen) {
    // Only the tap counts before the picture is up; a drag then starts afresh.
    stop_ = false;
    wayBack_ = false;
    zoomSteps_ = 0;
    dragging_ = false;
    if (held_ && pathLength_ > 0) {
      downX_ = path_[pathLength_ - 1].x;
      downY_ = path_[pathLength_ - 1].y;
    }
    givenAcross_ = givenUpDown_ = wantAcross_ = wantUpDown_ = 0;
    return;
  }
  if (wayBack_) {
    if (room == 0) return;
    // The start has no turning and its own size: what the gestures still owed before is void.
    out.emplace_back("r");
    --room;
    wayBack_ = stop_ = false;
    zoomSteps_ = 0;
    givenAcross_ = givenUpDown_ = wantAcross_ = wantUpDown_ = 0;
  }
  if (stop_) {
    if (room == 0) return;
    out.emplace_back("x");
    --room;
    stop_ = false;
  }
  if (held_ && dragging_) {
    // What lies before the window is no longer needed.
    int base = 0;
    while (base + 1 < pathLength_ && path_[base + 1].time <= now - pointer::speedWindow) ++base;
    if (base > 0) {
      std::move(path_.begin() + base, path_.begin() + pathLength_, path_.begin());
      pathLength_ -= base;
    }
    wantAcross_ = target(now, true);
    wantUpDown_ = target(now, false);
  }
  while (room > 0 && (givenAcross_ != wantAcross_ || givenUpDown_ != wantUpDown_)) {
    if (givenAcross_ != wantAcross_) {
      const bool faster = wantAcross_ > givenAcross_;
      out.emplace_back(faster ? "e" : "d");
      givenAcross_ += faster ? 1 : -1;
      --room;
    }
    if (room > 0 && givenUpDown_ != wantUpDown_) {
      const bool faster = wantUpDown_ > givenUpDown_;
      out.emplace_back(faster ? "q" : "a");
      givenUpDown_ += faster ? 1 : -1;
      --room;
    }
  }
  while (room > 0 && zoomSteps_ != 0) {
    out.emplace_back(zoomSteps_ > 0 ? "+" : "-");
    zoomSteps_ += zoomSteps_ > 0 ? -1 : 1;
    --room;
  }
}

bool PointerKeys::settled() const {
  if (tap_ || stop_ || wayBack_ || zoomSteps_ != 0) return false;
  if (givenAcross_ != wantAcross_ || givenUpDown_ != wantUpDown_) return false;
  // A held drag's speed goes on changing until its last motion has left the window.
  return !(held_ && dragging_ && pathLength_ > 0 && path_[pathLength_ - 1].time > lastCall_ - pointer::speedWindow);
}

}  // namespace sv
