// Face shading, back-face culling and vertex shades.
#include "render/shading.h"

namespace sv {

void shadeFaces(MeshStore& store, const RenderState& render, float maxShade) {
  // Only n'x + n'z and n'y of the rotated normal are needed: the light is (1, 1, 1).
  const double ax = static_cast<double>(render.matrix(1, 1)) + render.matrix(1, 3);
  const double ay = static_cast<double>(render.matrix(2, 1)) + render.matrix(2, 3);
  const double az = static_cast<double>(render.matrix(3, 1)) + render.matrix(3, 3);
  const double bx = render.matrix(1, 2), by = render.matrix(2, 2), bz = render.matrix(3, 2);
  const float nPolys = store.nPolys;
  for (int f = 1; f <= nPolys; ++f) {
    const double nx = store.normal(f, 1), ny = store.normal(f, 2), nz = store.normal(f, 3);
    const float a = static_cast<float>(ax * nx + ay * ny + az * nz);
    const float b = static_cast<float>(bx * nx + by * ny + bz * nz);
    float shade = static_cast<float>((static_cast<double>(a) + b) * maxShade);
    if (shade > maxShade) shade = maxShade;
    if (shade < 0.0f) shade = 0.0f;
    store.faceShade[f] = shade;
    if (b >= 0.0f) {
      const int k = ++store.visibleCount;
      store.drawList[k] = static_cast<std::int16_t>(f);
      const double sum = static_cast<double>(store.rotY[store.corner(f, 1)]) + store.rotY[store.corner(f, 2)] +
                         store.rotY[store.corner(f, 3)];
      store.depthKey[k] = static_cast<float>(sum / 3);
    }
  }
}

void averageVertexShades(MeshStore& store) {
  const float nPoints = store.nPoints;
  for (int v = 1; v <= nPoints; ++v) {
    const int n = store.vertFace(v, faceCountSlot);
    float sum = 0.0f;
    for (int j = 1; j <= n; ++j) sum = store.faceShade[store.vertFace(v, j)] + sum;
    store.vertShade[v] = n > 0 ? static_cast<float>(static_cast<double>(sum) / n) : 0.0f;
  }
}

}  // namespace sv
