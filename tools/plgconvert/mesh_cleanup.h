// Dropping what the viewer cannot show or would show wrongly: faces at no finite place, faces without
// area, faces given twice, points no face uses.
#pragma once

#include <cstddef>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct DroppedFaces {
  std::size_t notFinite = 0;   // a corner at an infinite or undefined coordinate
  std::size_t repeated = 0;    // a corner named twice (after welding: a collapsed face)
  std::size_t zeroArea = 0;    // three different corners on one line, or closer than the size allows
  std::size_t duplicates = 0;  // the same three corners as an earlier face, in either winding
  std::size_t total() const { return notFinite + repeated + zeroArea + duplicates; }
};

// A face smaller than this fraction of the object's size squared has no area the viewer can show;
// its normal would be noise (or zero, and a zero normal shades its corners black).
inline constexpr double zeroAreaFraction = 1e-12;

// Faces with a corner whose coordinates are not all finite.
std::size_t dropNotFinite(TriangleMesh& mesh);

// Faces that name a corner twice, have no area, or repeat an earlier face's corners. size is the
// largest extent of the bounding box.
void dropDegenerate(TriangleMesh& mesh, double size, DroppedFaces& dropped);

// Removes the points no face names and renumbers the corners, keeping the order of the rest.
// Returns how many were removed.
std::size_t dropUnusedPoints(TriangleMesh& mesh);

// Bounding box of the points the faces name, and its largest extent.
struct Bounds {
  Point min{}, max{};
  double size() const;
};
Bounds boundsOfUsedPoints(const TriangleMesh& mesh);

}  // namespace sv::plgconvert
