// The pointer and the finger as key presses: every display (and capture's scripts) hands its mouse,
// wheel and touch events here, and only the keys that come out reach the program, so a gesture
// changes nothing that the keys could not change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sv {

// Positions are in pixels of the machine's 320 x 200 screen (fractions allowed, outside it too);
// times in milliseconds on any steady clock.
using PointerMillis = std::int64_t;

namespace pointer {
// A drag starts once the pointer has moved this far from where it went down.
inline constexpr double dragStart = 3.0;
// The object turns with the pointer's speed over this last stretch of time.
inline constexpr PointerMillis speedWindow = 100;
// One press of a turning key for each this many screen pixels a second: at 60 frames a second
// the teapot's rim then keeps up with the pointer.
inline constexpr double pixelsPerSecondPerPress = 60.0;
// The most presses one drag gives an axis (24 degrees a frame).
inline constexpr int mostPresses = 12;
// The most zoom steps that wait at once: a wheel spun hard does not zoom for seconds after.
inline constexpr int mostZoomSteps = 10;
// Two clicks this close in time and place are a double click.
inline constexpr PointerMillis doubleClickTime = 400;
inline constexpr double doubleClickDistance = 8.0;
// Two fingers moving apart by this factor zoom in one step; together by it, out one step.
inline constexpr double pinchStep = 1.25;
}  // namespace pointer

class PointerKeys {
 public:
  // id tells pointers apart: the mouse is one, each finger on a touch screen another.
  void down(int id, double x, double y, PointerMillis now);
  void move(int id, double x, double y, PointerMillis now);
  void up(int id, double x, double y, PointerMillis now);
  void cancel();  // every pointer is gone (the window lost them): nothing more comes of them
  // Wheel steps away from the user (up) zoom in, towards the user out.
  void wheel(int steps);
  // The secondary button (the mouse's right one) pressed: the way back to the start, as r is.
  void wayBack();

  // Appends at most room keys that the gestures so far make; the rest wait for the next call.
  // Called once a main-loop pass (and while the start-up text shows, with textScreen), before
  // the keyboard is read. A tap on the text screen is a key, the one that passes "Press a key".
  void keys(PointerMillis now, int room, bool textScreen, std::vector<std::string>& out);

  // Nothing waits to come out, and nothing would without another event.
  bool settled() const;

 private:
  struct Sample {
    PointerMillis time;
    double x, y;
  };
  struct Finger {
    int id = -1;
    double x = 0, y = 0;
  };
  Finger* finger(int id);
  void pinchTo(double distance);
  int target(PointerMillis now, bool across) const;

  std::array<Finger, 2> fingers_{};  // the first two pointers down; more are ignored
  int down_ = 0;
  // The drag of a single pointer: where it went down, its recent path, and the presses it gave.
  bool held_ = false, dragging_ = false;
  double downX_ = 0, downY_ = 0;
  std::array<Sample, 32> path_{};  // oldest first; path_[0] is where the pointer was a window ago
  int pathLength_ = 0;
  int givenAcross_ = 0, givenUpDown_ = 0;  // presses of e (minus d), q (minus a) given so far
  int wantAcross_ = 0, wantUpDown_ = 0;    // at the last call
  // Two fingers: their distance when the pinch began or last stepped.
  double pinchFrom_ = 0;
  // The last click, for the double click.
  bool clicked_ = false;
  PointerMillis clickTime_ = 0;
  double clickX_ = 0, clickY_ = 0;
  // Waiting to come out.
  bool tap_ = false, stop_ = false, wayBack_ = false;
  int zoomSteps_ = 0;
  PointerMillis lastCall_ = 0;
};

}  // namespace sv
