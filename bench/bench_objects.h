// The objects the benchmarks run on, the shipped teapot and finer tessellations of it, and the
// hand-over of a prepared mesh to the plain renderer.
#pragma once

#include <string>
#include <vector>

#include "bench/plain_renderer.h"
#include "mesh/mesh_store.h"

namespace bench {

struct BenchObject {
  int faces;  // what the benchmarks are labelled with
  std::string path;
};

// Ascending in faces: about 1 k, 4 k, 16 k and 31 k.
const std::vector<BenchObject>& benchObjects();

// The object with this many faces; throws std::invalid_argument for any other count.
const BenchObject& benchObject(int faces);

// The store's points after preparation and its faces, counted from 0.
plain::Mesh plainMesh(const sv::MeshStore& store);

}  // namespace bench
