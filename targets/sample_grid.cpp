// Sample grid, shade map and the resolve of 2 x 2 blocks into the window.
#include "targets/sample_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "render/face_source.h"
#include "render/lanes.h"

namespace sv {

const std::int32_t SampleGrid::screenStart =
    static_cast<std::int32_t>(std::nearbyint(static_cast<double>(startRow) * 320 + startColumn));
const std::int32_t SampleGrid::rowSkip =
    static_cast<std::int32_t>(std::nearbyint(319 - (static_cast<double>(winRight) - winLeft) / 2));

void SampleGrid::initSampleTarget() {
  grid_.assign(static_cast<std::size_t>(gridColumns) * gridRows, 0);
  rowWritten_.assign(gridRows, 0);
}

void SampleGrid::buildShadeMap() {
  shadeMap_.assign(shadeMapLast - shadeMapFirst + 1, 0);
  for (int i = shadeMapFirst; i <= shadeMapLast; ++i) {
    shadeMap_[i - shadeMapFirst] = i > 0 ? static_cast<std::int16_t>(std::floor(i / 4.0)) : 0;
  }
}

template class DrawingTarget<SampleGrid>;

void SampleGrid::resolveSamplesPlain(Machine& machine) {
  const int top = static_cast<int>(winTop), bottom = static_cast<int>(winBottom);
  const int left = static_cast<int>(winLeft), right = static_cast<int>(winRight);
  const auto add = [](int a, int b) { return static_cast<int>(static_cast<std::int16_t>(a + b)); };  // 16-bit sums

  // The division by 4 and the clamp at 0 live in the shade map; a stray sum outside it is held
  // at its ends rather than read past them.
  for (int r = top; r <= bottom; r += 2) {
    for (int c = left; c <= right; c += 2) {
      const int blockSum = add(add(add(sample(c, r), sample(c + 1, r)), sample(c, r + 1)), sample(c + 1, r + 1));
      at(c, r) = shadeMap(std::clamp(blockSum, shadeMapFirst, shadeMapLast));
      at(c + 1, r) = 0;
      at(c, r + 1) = 0;
      at(c + 1, r + 1) = 0;
    }
  }

  std::int32_t screenOffset = screenStart;
  for (int r = top; r <= bottom; r += 2) {
    for (int c = left; c <= right; c += 2) {
      ++screenOffset;
      machine.writeVideoByte(screenOffset, static_cast<std::uint8_t>(sample(c, r)));
      at(c, r) = 0;
    }
    screenOffset += rowSkip;
  }
  std::fill(rowWritten_.begin(), rowWritten_.end(), 0);
}

namespace {

constexpr lanes::Simd<std::int16_t, 8> d16;
constexpr lanes::Simd<std::int32_t, 4> d32;
constexpr lanes::Simd<std::uint32_t, 4> du32;
constexpr lanes::Simd<std::uint8_t, 8> d8;

// The sums of neighbouring 16-bit lanes, wrapping as the 16-bit adder does, as 32-bit lanes.
lanes::VecN<std::int32_t, 4> pairSums(lanes::VecN<std::int16_t, 8> v) {
  using namespace lanes;
  const auto summed = Add(v, BitCast(d16, ShiftRight<16>(BitCast(du32, v))));
  return ShiftRight<16>(ShiftLeft<16>(BitCast(d32, summed)));
}

// The first and the last non-zero value of count 16-bit values, as positions (first > last when
// all are zero).
std::pair<int, int> nonZeroEnds(const std::int16_t* values, int count) {
  int first = 0, last = count - 1;
  // Eight values a step from either end while they are all zero.
  const auto allZero = [values](int at) {
    return lanes::AllFalse(lanes::Ne(lanes::LoadU(d16, values + at), lanes::Zero(d16)));
  };
  while (first + 8 <= count && allZero(first)) first += 8;
  while (last - 7 >= first && allZero(last - 7)) last -= 8;
  while (first <= last && values[first] == 0) ++first;
  while (last >= first && values[last] == 0) --last;
  return {first, last};
}

}  // namespace

// Only the blocks between the first and the last column drawn in, over all rows drawn in, are
// worked out; the rest of the window is black, and the machine writes it only where its screen
// may hold something. Those blocks are summed eight at a time in 16-bit lanes (wrapping as the
// 16-bit adder does, in any order, since a sum modulo 2^16 does not depend on it) and mapped as the
// shade map maps them: nothing at or below 0, a quarter rounded down, held at 300. Only the
// samples read are cleared.
void SampleGrid::resolveSamples(Machine& machine) {
  using namespace lanes;
  constexpr int top = static_cast<int>(winTop), bottom = static_cast<int>(winBottom);
  constexpr int left = static_cast<int>(winLeft), right = static_cast<int>(winRight);
  constexpr int blocks = (right - left) / 2 + 1;  // 86 a row
  constexpr int read = 2 * blocks;                // samples read of a row, from column left on
  static_assert(blocks >= 8);
  const std::int32_t rowStride = blocks + rowSkip;

  // The rows read that were drawn in, and the columns that hold anything in them.
  int drawnTop = top, drawnBottom = bottom + 1;
  while (drawnTop <= drawnBottom && !rowWritten_[drawnTop - firstRow]) ++drawnTop;
  while (drawnBottom >= drawnTop && !rowWritten_[drawnBottom - firstRow]) --drawnBottom;
  int firstBlock = 0, endBlock = 0;
  if (drawnTop <= drawnBottom) {
    std::int16_t drawn[read] = {};
    for (int r = drawnTop; r <= drawnBottom; ++r) {
      const std::int16_t* samples = &at(left, r);
      for (int i = 0; i < read; ++i) drawn[i] = static_cast<std::int16_t>(drawn[i] | samples[i]);
    }
    const auto [first, last] = nonZeroEnds(drawn, read);
    if (first <= last) {
      firstBlock = first / 2;
      endBlock = std::max(last / 2 + 1, std::min(firstBlock + 8, blocks));
      firstBlock = std::min(firstBlock, endBlock - 8);
    }
  }

  std::int32_t screenOffset = screenStart + 1;
  for (int r = top; r <= bottom; r += 2, screenOffset += rowStride) {
    if (r + 1 < drawnTop || r > drawnBottom || firstBlock == endBlock) {
      machine.fillVideoBytes(screenOffset, 0, blocks);
      continue;
    }
    std::uint8_t window[blocks];
    std::int16_t* upper = &at(left, r);
    std::int16_t* lower = &at(left, r + 1);
    // Eight blocks a step; the last step overlaps the one before it.
    for (int b = firstBlock;; b += 8) {
      if (b > endBlock - 8) b = endBlock - 8;
      const auto first = Add(LoadU(d16, upper + 2 * b), LoadU(d16, lower + 2 * b));
      const auto second = Add(LoadU(d16, upper + 2 * b + 8), LoadU(d16, lower + 2 * b + 8));
      const auto sums = OrderedDemote2To(d16, pairSums(first), pairSums(second));
      const auto mapped = ShiftRight<2>(Min(Max(sums, Zero(d16)), Set(d16, shadeMapLast)));
      StoreU(DemoteTo(d8, mapped), d8, window + b);
      if (b == endBlock - 8) break;
    }
    machine.fillVideoBytes(screenOffset, 0, firstBlock);
    machine.writeVideoBytes(screenOffset + firstBlock, window + firstBlock, endBlock - firstBlock);
    machine.fillVideoBytes(screenOffset + endBlock, 0, blocks - endBlock);
    std::fill(upper + 2 * firstBlock, upper + 2 * endBlock, 0);
    std::fill(lower + 2 * firstBlock, lower + 2 * endBlock, 0);
  }
  std::fill(rowWritten_.begin(), rowWritten_.end(), 0);
}

}  // namespace sv
