// Spans: one row of a face from its left end to its right, one addition of the step per column.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "render/lanes.h"
#include "render/pixel_target.h"
#include "render/repeated_sum.h"

namespace sv::raster {

inline std::int16_t floorTo16(float value) {
  const float floored = std::floor(value);
  if (floored < -32768.0f) return -32768;
  if (floored > 32767.0f) return 32767;
  return static_cast<std::int16_t>(floored);
}

// Lanes of the span writes: 4 or 8 shades in float, as 16-bit values, as bytes.
namespace runlanes {
inline constexpr lanes::Simd<float, 4> df;
inline constexpr lanes::Simd<std::int16_t, 4> d16x4;
inline constexpr lanes::Simd<std::int16_t, 8> d16;
inline constexpr lanes::Simd<std::uint8_t, 4> d8x4;
inline constexpr lanes::Simd<std::uint8_t, 8> d8;
inline constexpr lanes::Simd<std::uint8_t, 16> d8x16;
}  // namespace runlanes

// Shades from shade on, each the last plus step (added one by one, as the span loop does),
// floored and held at the 16-bit ends: eight, or four in the low lanes. Only for shades below
// 2^22 in magnitude, where the small floor is exact.
inline lanes::VecN<std::int16_t, 8> eightShades(float shade, float step) {
  using namespace lanes;
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step, s4 = s3 + step;
  const float s5 = s4 + step, s6 = s5 + step, s7 = s6 + step;
  return OrderedDemote2To(runlanes::d16, FloorToSmallInt<4>(VecN<float, 4>{shade, s1, s2, s3}),
                          FloorToSmallInt<4>(VecN<float, 4>{s4, s5, s6, s7}));
}
inline lanes::VecN<std::int16_t, 8> fourShades(float shade, float step) {
  using namespace lanes;
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step;
  const auto floors = FloorToSmallInt<4>(VecN<float, 4>{shade, s1, s2, s3});
  return OrderedDemote2To(runlanes::d16, floors, floors);
}

// The low bytes of the sixteen 16-bit lanes a and b.
inline lanes::VecN<std::uint8_t, 16> lowBytes(lanes::VecN<std::int16_t, 8> a, lanes::VecN<std::int16_t, 8> b) {
  using namespace lanes;
  const auto low = Set(runlanes::d16, 0xFF);
  return OrderedDemote2To(runlanes::d8x16, And(a, low), And(b, low));
}

// A run of up to eight pixels from out on: the first count written with the new values, the rest
// of the four (count up to 4) or eight read and written back as they are. Pixels are 8 bits (the
// low byte of the value) or 16 bits.
inline void writeRun(std::uint8_t* out, float shade, float step, int count) {
  using namespace lanes;
  using namespace runlanes;
  if (count <= 4) {
    // Four bytes are enough (most spans of a mesh at rest are this short).
    const auto shades = fourShades(shade, step);
    const auto bytes = LowerHalf(LowerHalf(lowBytes(shades, shades)));
    StoreU(IfThenElse(FirstN(d8x4, count), bytes, LoadU(d8x4, out)), d8x4, out);
    return;
  }
  const auto shades = eightShades(shade, step);
  const auto bytes = LowerHalf(lowBytes(shades, shades));
  StoreU(IfThenElse(FirstN(d8, count), bytes, LoadU(d8, out)), d8, out);
}
inline void writeRun(std::int16_t* out, float shade, float step, int count) {
  using namespace lanes;
  using namespace runlanes;
  if (count <= 4) {
    StoreU(IfThenElse(FirstN(d16x4, count), LowerHalf(fourShades(shade, step)), LoadU(d16x4, out)), d16x4, out);
    return;
  }
  StoreU(IfThenElse(FirstN(d16, count), eightShades(shade, step), LoadU(d16, out)), d16, out);
}

// The shade after count additions of step: made one by one when they are few, else counted.
inline float addSteps(float shade, float step, int count) {
  const auto n = static_cast<std::uint32_t>(count);
  return n < 8 ? repeatedSumPlain(shade, step, n) : repeatedSum(shade, step, n);
}

// Columns first to last of row y, first inside the target and its shade given, in one masked write
// of up to eight pixels, where the target has rows; returns false, having written nothing, for a
// longer run. The floor is taken in 32 bits, so only for shades well inside that range (every
// real one).
template <PixelTarget Target>
inline bool writeShortRun(Target& target, int y, int first, float shade, float step, int last) {
  if constexpr (requires { pixelRow(target, y); }) {
    if (last - first < 8 && first + 7 <= Target::lastColumn && std::fabs(shade) < 1e6f && std::fabs(step) < 1e5f) {
      writeRun(pixelRow(target, y) + (first - Target::firstColumn), shade, step, last - first + 1);
      return true;
    }
  }
  return false;
}

// Row y from column left, whose shade is given, to column right, one addition of step per column.
// Only the columns the target holds are visited: those left of it are counted past, those right
// of it never reached, so the cost follows the pixels written, not the span's length.
template <PixelTarget Target>
inline void fillRun(Target& target, int y, int left, float shade, float step, int right) {
  const int first = std::max(left, Target::firstColumn);
  const int last = std::min(right, Target::lastColumn);
  if (first > last) return;
  if (first > left) shade = addSteps(shade, step, first - left);
  if (writeShortRun(target, y, first, shade, step, last)) return;
  if constexpr (requires { pixelRow(target, y); }) {
    // The row's pointer held in a register: through putPixel every byte stored could alias it.
    auto* row = pixelRow(target, y);
    using Pixel = std::remove_pointer_t<decltype(row)>;
    for (int c = first; c <= last; ++c) {
      row[c - Target::firstColumn] = static_cast<Pixel>(floorTo16(shade));
      shade = shade + step;
    }
  } else {
    for (int c = first; c <= last; ++c) {
      putPixel(target, c, y, floorTo16(shade));
      shade = shade + step;
    }
  }
}

// The usual run of a face batch: wholly outside the target's columns, nothing to write; or from
// its left end inside them, written by writeShortRun. Returns false, having written nothing, for
// any other run, which fillRun fills.
template <PixelTarget Target>
inline bool fillShortRun(Target& target, int y, int left, float shade, float step, int right) {
  const int last = std::min(right, Target::lastColumn);
  if (std::max(left, Target::firstColumn) > last) return true;
  return left >= Target::firstColumn && writeShortRun(target, y, left, shade, step, last);
}

// One division per span, one addition per pixel, from the left end.
template <PixelTarget Target>
inline void fillSpan(Target& target, int y, int xA, float sA, int xB, float sB) {
  if (xA > xB) {
    std::swap(xA, xB);
    std::swap(sA, sB);
  }
  const float step = static_cast<float>((static_cast<double>(sB) - sA) / (xB - xA));
  fillRun(target, y, xA, sA, step, xB);
}

// The span as first written, kept as the definition fillSpan must meet: every column from the left
// end is visited, the ones beyond the target dropped while the shade goes on adding.
template <PixelTarget Target>
inline void fillSpanPlain(Target& target, int y, int xA, float sA, int xB, float sB) {
  if (xA > xB) {
    std::swap(xA, xB);
    std::swap(sA, sB);
  }
  const float step = static_cast<float>((static_cast<double>(sB) - sA) / (xB - xA));
  float shade = sA;
  for (std::int32_t c = xA; c <= xB; ++c) {
    if (c >= Target::firstColumn && c <= Target::lastColumn) putPixel(target, c, y, floorTo16(shade));
    shade = shade + step;
  }
}

}  // namespace sv::raster
