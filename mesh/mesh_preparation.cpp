// Mesh preparation: the object centred on the origin and scaled, then a unit normal per face.
#include "mesh/mesh_preparation.h"

#include <cmath>
#include <string>

#include "platform/errors.h"

namespace sv {

namespace {

// A stored value that is not finite would poison every frame after it.
float storeFinite(const MeshStore& store, double value, const char* what) {
  const float single = static_cast<float>(value);
  // The test follows the cast because a double that is finite can still become infinite in single
  // precision; NaN is refused here too.
  if (!std::isfinite(single)) throw PlatformError(ErrorKind::overflow, store.objectFileName + ": " + what);
  return single;
}

}  // namespace

// Works in place on the vertices already read, and needs at least one, which allocateMeshStore
// ensures. A second call would scale again, by the extremes the first one left.
void centreAndNormalise(Machine& machine, MeshStore& store) {
  // The extremes start from vertex 1 because element 0 is a zero that belongs to no vertex and
  // could pull them towards the origin.
  float maxX = store.vertX[1], minX = maxX;
  float maxY = store.vertY[1], minY = maxY;
  float maxZ = store.vertZ[1], minZ = maxZ;
  machine.printLine("centering and normaling the object...");

  // The count stays a float: with 3.5 the loops visit vertices 1 to 3, which never passes
  // pointBound, the same count rounded to nearest.
  const float nPoints = store.nPoints;
  for (int v = 1; v <= nPoints; ++v) {
    if (store.vertX[v] > maxX) maxX = store.vertX[v];
    if (store.vertX[v] < minX) minX = store.vertX[v];
    if (store.vertY[v] > maxY) maxY = store.vertY[v];
    if (store.vertY[v] < minY) minY = store.vertY[v];
    if (store.vertZ[v] > maxZ) maxZ = store.vertZ[v];
    if (store.vertZ[v] < minZ) minZ = store.vertZ[v];
  }
  // The centre is the middle of the bounding box, not the mean of the vertices. Adding in double
  // keeps two large extremes from overflowing.
  const float cX = static_cast<float>((static_cast<double>(maxX) + minX) / 2);
  const float cY = static_cast<float>((static_cast<double>(maxY) + minY) / 2);
  const float cZ = static_cast<float>((static_cast<double>(maxZ) + minZ) / 2);

  // The size reference is the largest maximum as read, not the largest extent.
  float m = maxX > maxY ? maxX : maxY;
  if (m < maxZ) m = maxZ;
  // If 20 is the largest maximum and x runs from 10 to 20, the factor is 30 / 20 = 1.5 and x ends
  // up from -7.5 to 7.5. A maximum of zero cannot be divided by, so the object is then only
  // centred.
  const float s = m != 0.0f ? storeFinite(store, targetExtent / static_cast<double>(m), "scale factor") : 1.0f;

  for (int v = 1; v <= nPoints; ++v) {
    store.vertX[v] = storeFinite(store, (static_cast<double>(store.vertX[v]) - cX) * s, "scaled coordinate");
    store.vertY[v] = storeFinite(store, (static_cast<double>(store.vertY[v]) - cY) * s, "scaled coordinate");
    store.vertZ[v] = storeFinite(store, (static_cast<double>(store.vertZ[v]) - cZ) * s, "scaled coordinate");
  }
}

// Each normal is the cross product of the edges p2 to p1 and p3 to p2, so the corner order decides
// which way it points: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
void computeFaceNormals(Machine& machine, MeshStore& store) {
  machine.printLine("computing normals...");
  const float nPolys = store.nPolys;
  for (int f = 1; f <= nPolys; ++f) {
    // The corners index the vertex arrays unchecked; readCorner has already refused numbers
    // outside 1 to nPoints.
    const int p1 = store.corner(f, 1), p2 = store.corner(f, 2), p3 = store.corner(f, 3);
    const double ax = static_cast<double>(store.vertX[p1]) - store.vertX[p2];
    const double ay = static_cast<double>(store.vertY[p1]) - store.vertY[p2];
    const double az = static_cast<double>(store.vertZ[p1]) - store.vertZ[p2];
    const double bx = static_cast<double>(store.vertX[p2]) - store.vertX[p3];
    const double by = static_cast<double>(store.vertY[p2]) - store.vertY[p3];
    const double bz = static_cast<double>(store.vertZ[p2]) - store.vertZ[p3];
    const float nx = storeFinite(store, ay * bz - az * by, "face normal");
    const float ny = storeFinite(store, az * bx - ax * bz, "face normal");
    const float nz = storeFinite(store, ax * by - ay * bx, "face normal");
    const float length = storeFinite(
        store, std::sqrt(static_cast<double>(nx) * nx + static_cast<double>(ny) * ny + static_cast<double>(nz) * nz),
        "face normal");
    // Length is zero when corners coincide or lie on one line; dividing would store NaN, so such a
    // face keeps a zero normal.
    if (length != 0.0f) {
      store.normal(f, 1) = static_cast<float>(nx / static_cast<double>(length));
      store.normal(f, 2) = static_cast<float>(ny / static_cast<double>(length));
      store.normal(f, 3) = static_cast<float>(nz / static_cast<double>(length));
    } else {
      store.normal(f, 1) = nx;
      store.normal(f, 2) = ny;
      store.normal(f, 3) = nz;
    }
  }
}

}  // namespace sv
