// Builds, once, the list of faces that meet at every vertex, with a running percentage.
#include "mesh/vertex_faces.h"

#include <cmath>

namespace sv {

namespace {

void printHeading(Machine& machine) {
  machine.printLine("Precomputing some stuff for gouraud shading... ");
  machine.moveCursor(16, 55);
  machine.printLine("% done");
}

// The running percentage in single precision, shown before each vertex's row is made.
class Percentage {
 public:
  explicit Percentage(float nPoints) : step_(static_cast<float>(100.0 / nPoints)) {}
  void showNext(Machine& machine) {
    percentage_ = percentage_ + step_;
    machine.moveCursor(16, 50);
    machine.printNumber(std::floor(percentage_));
  }

 private:
  float step_;
  float percentage_ = 0.0f;
};

}  // namespace

void buildVertexFaces(Machine& machine, MeshStore& store) {
  const float nPoints = store.nPoints;
  const float nPolys = store.nPolys;
  printHeading(machine);
  Percentage percentage(nPoints);

  // Slot 20 counts as the faces go by. Faces come in ascending order, so each row gets the
  // lowest-numbered 19 of its faces, as the per-vertex scan that stops at the nineteenth does.
  for (int v = 1; v <= nPoints; ++v) store.vertFace(v, faceCountSlot) = 0;
  for (int f = 1; f <= nPolys; ++f) {
    const int c1 = store.corner(f, 1), c2 = store.corner(f, 2), c3 = store.corner(f, 3);
    const auto list = [&](int v) {
      if (!(v >= 1 && v <= nPoints)) return;  // a number the scan over the vertices never meets
      std::int16_t& n = store.vertFace(v, faceCountSlot);
      if (n == maxFacesPerVertex) return;
      ++n;
      store.vertFace(v, n) = static_cast<std::int16_t>(f);
    };
    // A face that names a vertex at more than one corner is listed once for it.
    list(c1);
    if (c2 != c1) list(c2);
    if (c3 != c1 && c3 != c2) list(c3);
  }
  for (int v = 1; v <= nPoints; ++v) percentage.showNext(machine);
}

void scanVertexFaces(Machine& machine, MeshStore& store) {
  const float nPoints = store.nPoints;
  const float nPolys = store.nPolys;
  printHeading(machine);
  Percentage percentage(nPoints);

  for (int v = 1; v <= nPoints; ++v) {
    int n = 0;
    percentage.showNext(machine);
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
