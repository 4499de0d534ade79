// Allocation of the mesh store from the header's counts.
#include "mesh/mesh_store.h"

#include <cmath>

#include "mesh/object_limits.h"
#include "platform/errors.h"

namespace sv {

namespace {

// Vertex and face numbers are 16-bit, so no count beyond plgCountLimit can be numbered.
constexpr float largestCount = plgCountLimit;

std::string countText(float count) {
  std::string text = std::to_string(count);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

void checkCount(const MeshStore& store, const char* what, float count, float smallest) {
  if (count >= smallest && count <= largestCount) return;
  throw PlatformError(ErrorKind::badObject, store.objectFileName + ", line 1: " + what + " " + countText(count) +
                                                " is not in " + countText(smallest) + " to 32767");
}

}  // namespace

int countBound(float count) { return static_cast<int>(std::nearbyint(count)); }

void allocateMeshStore(MeshStore& store, float nPoints, float nPolys) {
  // With no vertex the extremes of preparation have nothing to start from, and the progress
  // step would divide by zero.
  checkCount(store, "vertex count", nPoints, 1.0f);
  checkCount(store, "polygon count", nPolys, 0.0f);
  store.nPoints = nPoints;
  store.nPolys = nPolys;
  store.pointBound = countBound(nPoints);
  store.polyBound = countBound(nPolys);
  const auto points = static_cast<std::size_t>(store.pointBound) + 1;
  const auto polys = static_cast<std::size_t>(store.polyBound) + 1;

  store.vertX.assign(points, 0.0f);
  store.vertY.assign(points, 0.0f);
  store.vertZ.assign(points, 0.0f);
  store.polyVert.assign(polys * polyVertSlots, 0);
  store.faceNormal.assign(polys * normalComponents, 0.0f);
  store.vertFaces.assign(points * vertFaceSlots, 0);
  store.rotX.assign(points, 0.0f);
  store.rotY.assign(points, 0.0f);
  store.rotZ.assign(points, 0.0f);
  store.screenX.assign(points, 0);
  store.screenY.assign(points, 0);
  store.offRange.assign(points, 0);
  store.faceShade.assign(polys, 0.0f);
  store.vertShade.assign(points, 0.0f);
}

void allocateDrawList(MeshStore& store) {
  const auto polys = static_cast<std::size_t>(store.polyBound) + 1;
  store.depthKey.assign(polys, 0.0f);
  store.drawList.assign(polys, 0);
}

}  // namespace sv
