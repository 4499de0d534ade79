// Welding by position: the points a file splits where a normal or texture coordinate changes
// become one, so that the viewer averages the shade of every face that meets there.
#pragma once

#include <cstddef>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

// Points closer than this fraction of the object's size are one point. Far above the rounding of
// single-precision coordinates and of exporters that print six digits, far below anything the
// viewer's 60-pixel object can show.
inline constexpr double weldFraction = 1e-5;

struct WeldResult {
  std::size_t pointsBefore = 0;
  std::size_t pointsAfter = 0;
  double tolerance = 0;  // in the model's units
};

// Every point named by a face is mapped to the first point, in the order of the points, that lies
// within tolerance of it on every axis; the corners are renumbered and only the points they name
// are kept. size is the largest extent of the bounding box; the tolerance is weldFraction of it.
// Points with non-finite coordinates must have been dropped before.
WeldResult weldPoints(TriangleMesh& mesh, double size);

}  // namespace sv::plgconvert
