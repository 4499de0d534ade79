// Trig table and rotation matrix: no sine is evaluated once the frames run.
#include "render/rotation.h"

#include <cmath>

namespace sv {

void buildSineTable(Machine& machine, MeshStore& store) {
  machine.printLine("Precomputing SIN-Tables");
  store.sinTable.assign(sinTableSize, 0.0f);
  for (int d = 0; d < sinTableSize; ++d) {
    store.sinTable[d] = static_cast<float>(std::sin(d * degreesToRadians));
  }
}

void buildRotationMatrix(MeshStore& store, float angleX, float angleY, float angleZ) {
  const auto index = [](float angle) { return static_cast<int>(std::lrint(angle)); };
  const int ax = index(angleX), ay = index(angleY), az = index(angleZ);
  const double sx = store.sinTable[ax], cx = store.sinTable[ax + 90];
  const double sy = store.sinTable[ay], cy = store.sinTable[ay + 90];
  const double sz = store.sinTable[az], cz = store.sinTable[az + 90];

  // Rx * Ry * Rz, indexed (input coordinate, output coordinate).
  store.matrix(1, 1) = static_cast<float>(cy * cz);
  store.matrix(1, 2) = static_cast<float>(cx * sz + sx * sy * cz);
  store.matrix(1, 3) = static_cast<float>(sx * sz - cx * sy * cz);
  store.matrix(2, 1) = static_cast<float>(-cy * sz);
  store.matrix(2, 2) = static_cast<float>(cx * cz - sx * sy * sz);
  store.matrix(2, 3) = static_cast<float>(sx * cz + cx * sy * sz);
  store.matrix(3, 1) = static_cast<float>(sy);
  store.matrix(3, 2) = static_cast<float>(-sx * cy);
  store.matrix(3, 3) = static_cast<float>(cx * cy);
}

}  // namespace sv
