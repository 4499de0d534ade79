// The pixels a face can write: the box of its corners, widened by what the rounding of its edges
// can add. Faces whose reaches do not meet write no pixel in common, so the order in which they
// are drawn cannot change the frame.
#pragma once

#include <algorithm>

#include "mesh/mesh_store.h"

namespace sv {

struct FaceReach {
  int left, right, top, bottom;
};

// A face is drawn only with every row on the screen, so an edge takes at most a few hundred steps
// of single-precision additions on columns below 2^16: far less than one column of error. The
// rows drawn are exactly the corners'; a row each way is margin.
inline FaceReach faceReach(const MeshStore& store, int face) {
  constexpr int columnMargin = 2, rowMargin = 1;
  const int v1 = store.corner(face, 1), v2 = store.corner(face, 2), v3 = store.corner(face, 3);
  const int x1 = store.screenX[v1], x2 = store.screenX[v2], x3 = store.screenX[v3];
  const int y1 = store.screenY[v1], y2 = store.screenY[v2], y3 = store.screenY[v3];
  return {std::min({x1, x2, x3}) - columnMargin, std::max({x1, x2, x3}) + columnMargin,
          std::min({y1, y2, y3}) - rowMargin, std::max({y1, y2, y3}) + rowMargin};
}

inline bool reachesMeet(const FaceReach& a, const FaceReach& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace sv
