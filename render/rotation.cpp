// Trig table and rotation matrix: no sine is evaluated once the frames run.
#include "render/rotation.h"

#include <cmath>

namespace sv {

void buildSineTable(Machine& machine, RenderState& render) {
  machine.printLine("Precomputing SIN-Tables");
  // Entries run to 450 so that the cosine of any angle up to 360 can be read 90 places after its
  // sine.
  render.sinTable.assign(sinTableSize, 0.0f);
  for (int d = 0; d < sinTableSize; ++d) {
    render.sinTable[d] = static_cast<float>(std::sin(d * degreesToRadians));
  }
}

void buildRotationMatrix(RenderState& render, float angleX, float angleY, float angleZ) {
  // Rounds to the nearest degree, ties to even in the default rounding mode. The result must lie
  // in 0..360: 359.6 becomes 360, whose cosine is entry 450, the table's last.
  const auto index = [](float angle) { return static_cast<int>(std::lrint(angle)); };
  const int ax = index(angleX), ay = index(angleY), az = index(angleZ);
  // For 60 degrees the cosine is entry 150, which holds 0.5.
  const double sx = render.sinTable[ax], cx = render.sinTable[ax + 90];
  const double sy = render.sinTable[ay], cy = render.sinTable[ay + 90];
  const double sz = render.sinTable[az], cz = render.sinTable[az + 90];

  // Rx * Ry * Rz, indexed (input coordinate, output coordinate).
  render.matrix(1, 1) = static_cast<float>(cy * cz);
  render.matrix(1, 2) = static_cast<float>(cx * sz + sx * sy * cz);
  render.matrix(1, 3) = static_cast<float>(sx * sz - cx * sy * cz);
  render.matrix(2, 1) = static_cast<float>(-cy * sz);
  render.matrix(2, 2) = static_cast<float>(cx * cz - sx * sy * sz);
  // With angleX 90 and the others 0, this is about 1 and matrix(3, 2) about -1, so input y becomes
  // output z.
  render.matrix(2, 3) = static_cast<float>(sx * cz + cx * sy * sz);
  render.matrix(3, 1) = static_cast<float>(sy);
  render.matrix(3, 2) = static_cast<float>(-sx * cy);
  render.matrix(3, 3) = static_cast<float>(cx * cy);
}

}  // namespace sv
