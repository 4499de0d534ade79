// The benchmark objects: the larger teapots are made by make_teapot when the benchmarks are built.
#include "bench/bench_objects.h"

#include <stdexcept>

namespace bench {

// Looks up objects in a table built on the first call and kept until exit, so returned references
// stay valid, and copies a store's mesh into the plain renderer's arrays.
const std::vector<BenchObject>& benchObjects() {
  static const std::vector<BenchObject> objects = {
      {992, VIEWER_SOURCE_DIR "/teapot.plg"},
      {4032, BENCH_OBJECT_DIR "/teapot-8.plg"},
      {16256, BENCH_OBJECT_DIR "/teapot-16.plg"},
      {30800, BENCH_OBJECT_DIR "/teapot-22.plg"},
  };
  return objects;
}

const BenchObject& benchObject(int faces) {
  for (const BenchObject& object : benchObjects()) {
    if (object.faces == faces) return object;
  }
  throw std::invalid_argument("no benchmark object with " + std::to_string(faces) + " faces");
}

plain::Mesh plainMesh(const sv::MeshStore& store) {
  plain::Mesh mesh;
  for (int v = 1; v <= store.nPoints; ++v) {
    mesh.x.push_back(store.vertX[v]);
    mesh.y.push_back(store.vertY[v]);
    mesh.z.push_back(store.vertZ[v]);
  }
  for (int f = 1; f <= store.nPolys; ++f) {
    // Store point 1 was pushed to index 0 above, so each corner drops by one to name the same
    // point: corners 1, 2, 3 become 0, 1, 2.
    mesh.faces.push_back({store.corner(f, 1) - 1, store.corner(f, 2) - 1, store.corner(f, 3) - 1});
  }
  return mesh;
}

}  // namespace bench
