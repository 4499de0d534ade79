// Vertex transform and projection: rotated X across, rotated Z down, rotated Y the depth.
#include "render/transform.h"

#include <cmath>

#include "render/lane_kernels.h"

namespace sv {

namespace {

// Rounds to nearest, ties to even; false when the result has no 16-bit column or row.
bool projectCoordinate(double value, std::int16_t& out) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return false;
  out = static_cast<std::int16_t>(rounded);
  return true;
}

// Vertices first..last, one at a time.
void transformRange(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last) {
  const double m11 = render.matrix(1, 1), m21 = render.matrix(2, 1), m31 = render.matrix(3, 1);
  const double m12 = render.matrix(1, 2), m22 = render.matrix(2, 2), m32 = render.matrix(3, 2);
  const double m13 = render.matrix(1, 3), m23 = render.matrix(2, 3), m33 = render.matrix(3, 3);
  for (int i = first; i <= last; ++i) {
    const double x = store.vertX[i], y = store.vertY[i], z = store.vertZ[i];
    store.rotX[i] = static_cast<float>(m11 * x + m21 * y + m31 * z);
    store.rotY[i] = static_cast<float>(m12 * x + m22 * y + m32 * z);
    store.rotZ[i] = static_cast<float>(m13 * x + m23 * y + m33 * z);
    // Far zoom can push a vertex past what a 16-bit column holds: its faces sit this frame out.
    const bool columnFits = projectCoordinate(static_cast<double>(store.rotX[i]) + centreX, store.screenX[i]);
    const bool rowFits = projectCoordinate(static_cast<double>(store.rotZ[i]) + centreY, store.screenY[i]);
    store.offRange[i] = columnFits && rowFits ? 0 : 1;
  }
}

}  // namespace

void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY) {
  // The vertices 1..nPoints (a count read as a float, so its whole part).
  transformVertices(store, render, centreX, centreY, 1, static_cast<int>(store.nPoints));
}

void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last) {
  const int rest = lanes::kernels().transform(store, render, centreX, centreY, first, last);
  transformRange(store, render, centreX, centreY, rest, last);
}

void transformVerticesPlain(MeshStore& store, const RenderState& render, float centreX, float centreY) {
  transformRange(store, render, centreX, centreY, 1, static_cast<int>(store.nPoints));
}

}  // namespace sv
