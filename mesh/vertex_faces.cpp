// Builds, once, the list of faces that meet at every vertex, with a running percentage.
#include "mesh/vertex_faces.h"

#include <cmath>

namespace sv {

void buildVertexFaces(Machine& machine, MeshStore& store) {
  machine.printLine("Precomputing some stuff for gouraud shading... ");
  const float nPoints = store.nPoints;
  const float nPolys = store.nPolys;
  const float step = static_cast<float>(100.0 / nPoints);
  float percentage = 0.0f;
  machine.moveCursor(16, 55);
  machine.printLine("% done");

  for (int v = 1; v <= nPoints; ++v) {
    int n = 0;
    percentage = percentage + step;
    machine.moveCursor(16, 50);
    machine.printNumber(std::floor(percentage));
    for (int f = 1; f <= nPolys; ++f) {
      if (n == maxFacesPerVertex) break;
      if (store.corner(f, 1) == v || store.corner(f, 2) == v || store.corner(f, 3) == v) {
        ++n;
        store.vertFace(v, n) = static_cast<std::int16_t>(f);
      }
    }
    store.vertFace(v, faceCountSlot) = static_cast<std::int16_t>(n);
  }
}

}  // namespace sv
