// Fitting the viewer's limits: at most 32767 points and 32767 faces (its numbers are 16-bit).
#pragma once

#include <cstddef>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct FitResult {
  bool simplified = false;
  bool sloppy = false;  // the simplifier that keeps the topology stopped short; the grid one finished
  std::size_t facesBefore = 0, facesAfter = 0;
  std::size_t pointsBefore = 0, pointsAfter = 0;
  float error = 0;  // relative to the object's size, as the simplifier reports it
};

// Simplifies a mesh with more faces than faceTarget or more points than pointLimit until both fit,
// then drops faces without area, repeated faces and unused points. A mesh that fits is left alone.
// size is the object's largest extent. Throws ConvertError when no simplification gets there.
FitResult fitToLimits(TriangleMesh& mesh, std::size_t faceTarget, std::size_t pointLimit, double size);

}  // namespace sv::plgconvert
