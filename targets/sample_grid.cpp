// Sample grid, shade map and the resolve of 2 x 2 blocks into the window.
#include "targets/sample_grid.h"

#include <algorithm>
#include <cmath>

#include "render/rasterizer.h"

namespace sv {

const std::int32_t SampleGrid::screenStart =
    static_cast<std::int32_t>(std::nearbyint(static_cast<double>(startRow) * 320 + startColumn));
const std::int32_t SampleGrid::rowSkip =
    static_cast<std::int32_t>(std::nearbyint(319 - (static_cast<double>(winRight) - winLeft) / 2));

void SampleGrid::initSampleTarget() { grid_.assign(static_cast<std::size_t>(gridColumns) * gridRows, 0); }

void SampleGrid::buildShadeMap() {
  shadeMap_.assign(shadeMapLast - shadeMapFirst + 1, 0);
  for (int i = shadeMapFirst; i <= shadeMapLast; ++i) {
    shadeMap_[i - shadeMapFirst] = i > 0 ? static_cast<std::int16_t>(std::floor(i / 4.0)) : 0;
  }
}

void SampleGrid::drawVisibleFaces(const MeshStore& store, RenderState& render) {
  sv::drawVisibleFaces(store, render, *this);
}

void SampleGrid::resolveSamples(Machine& machine) {
  const int top = static_cast<int>(winTop), bottom = static_cast<int>(winBottom);
  const int left = static_cast<int>(winLeft), right = static_cast<int>(winRight);
  const auto add = [](int a, int b) { return static_cast<int>(static_cast<std::int16_t>(a + b)); };  // 16-bit sums

  // The division by 4 and the clamp at 0 live in the shade map; a stray sum outside it is held
  // at its ends rather than read past them.
  for (int r = top; r <= bottom; r += 2) {
    for (int c = left; c <= right; c += 2) {
      const int blockSum = add(add(add(sample(c, r), sample(c + 1, r)), sample(c, r + 1)), sample(c + 1, r + 1));
      sample(c, r) = shadeMap(std::clamp(blockSum, shadeMapFirst, shadeMapLast));
      sample(c + 1, r) = 0;
      sample(c, r + 1) = 0;
      sample(c + 1, r + 1) = 0;
    }
  }

  std::int32_t screenOffset = screenStart;
  for (int r = top; r <= bottom; r += 2) {
    for (int c = left; c <= right; c += 2) {
      ++screenOffset;
      machine.writeVideoByte(screenOffset, static_cast<std::uint8_t>(sample(c, r)));
      sample(c, r) = 0;
    }
    screenOffset += rowSkip;
  }
}

}  // namespace sv
