// The Gouraud triangle rasterizer, written once for every pixel target.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "mesh/mesh_store.h"
#include "render/lane_kernels.h"
#include "render/render_state.h"
#include "render/repeated_sum.h"
#include "render/simd.h"

namespace sv {

// What the rasterizer draws into. A face is drawn only when its rows lie strictly between
// acceptTop and acceptBottom, and every such row must lie inside the target; columns are tested
// here against firstColumn..lastColumn, so putPixel is only ever handed a pixel the target holds.
// A target may also hand out a row, pixelRow(target, row) pointing at its column firstColumn, for
// writing spans straight into it.
template <class Target>
concept PixelTarget = requires(Target& target, int column, int row, std::int16_t value) {
  { Target::acceptTop } -> std::convertible_to<float>;
  { Target::acceptBottom } -> std::convertible_to<float>;
  { Target::firstColumn } -> std::convertible_to<int>;
  { Target::lastColumn } -> std::convertible_to<int>;
  putPixel(target, column, row, value);
};

namespace raster {

inline std::int16_t floorTo16(float value) {
  const float floored = std::floor(value);
  if (floored < -32768.0f) return -32768;
  if (floored > 32767.0f) return 32767;
  return static_cast<std::int16_t>(floored);
}

// The shade after count additions of step: made one by one when they are few, else counted.
inline float addSteps(float shade, float step, int count) {
  const auto n = static_cast<std::uint32_t>(count);
  return n < 8 ? repeatedSumPlain(shade, step, n) : repeatedSum(shade, step, n);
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
#if VIEWER_SSE2
  if constexpr (requires { pixelRow(target, y); }) {
    // Up to eight pixels in one masked write; the floor is taken in 32 bits, so only for shades
    // well inside that range (every real one).
    if (last - first < 8 && first + 7 <= Target::lastColumn && std::fabs(shade) < 1e6f && std::fabs(step) < 1e5f) {
      simd::writeRun(pixelRow(target, y) + (first - Target::firstColumn), shade, step, last - first + 1);
      return;
    }
  }
#endif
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

// The corners of a face in the roles the rasterizer gives them.
struct FaceCorners {
  int top, middle, bottom;
  int yTop, yMiddle, yBottom;
};

// The roles, and whether the face is drawn at all.
template <PixelTarget Target>
inline bool faceCorners(const MeshStore& store, int face, FaceCorners& corners) {
  const int vertex[4] = {0, store.corner(face, 1), store.corner(face, 2), store.corner(face, 3)};
  const auto row = [&](int slot) { return static_cast<int>(store.screenY[vertex[slot]]); };

  // Ties: of corners 1 and 2 on one row, 1 is the top; corner 3 moves only on a strict difference.
  int topSlot = 1, bottomSlot = 2;
  if (row(1) > row(2)) topSlot = 2, bottomSlot = 1;
  if (row(bottomSlot) < row(3)) {
    bottomSlot = 3;
  } else if (row(topSlot) > row(3)) {
    topSlot = 3;
  }
  const int middleSlot = 6 - (topSlot + bottomSlot);

  corners.yTop = row(topSlot), corners.yBottom = row(bottomSlot), corners.yMiddle = row(middleSlot);
  if (corners.yTop == corners.yBottom || !(corners.yTop > Target::acceptTop) ||
      !(corners.yBottom < Target::acceptBottom)) {
    return false;
  }
  corners.top = vertex[topSlot], corners.middle = vertex[middleSlot], corners.bottom = vertex[bottomSlot];
  return !(store.offRange[corners.top] | store.offRange[corners.middle] | store.offRange[corners.bottom]);
}

}  // namespace raster

// A short edge into the row tables, from the upper corner's row to the lower's, both included, or
// only to row yEnd.
inline void walkEdge(RenderState& render, int xU, int yU, float sU, int xL, int yL, float sL, int yEnd = spanRows) {
  const float xStep = static_cast<float>((static_cast<double>(xL) - xU) / (yL - yU));
  const float sStep = static_cast<float>((static_cast<double>(sL) - sU) / (yL - yU));
  float x = static_cast<float>(xU);
  float s = sU;
  const int last = std::min(yL, yEnd);
  for (int y = yU; y <= last; ++y) {
    render.spanX[y] = raster::floorTo16(x);
    render.spanShade[y] = s;
    x = x + xStep;
    s = s + sStep;
  }
}

// The face as first written, kept as the definition the tuned drawing must meet.
template <PixelTarget Target>
void drawGouraudTrianglePlain(const MeshStore& store, RenderState& render, Target& target, int face) {
  raster::FaceCorners k;
  if (!raster::faceCorners<Target>(store, face, k)) return;
  const int xTop = store.screenX[k.top], xMiddle = store.screenX[k.middle], xBottom = store.screenX[k.bottom];
  const float sTop = store.vertShade[k.top], sMiddle = store.vertShade[k.middle], sBottom = store.vertShade[k.bottom];
  if (k.yMiddle != k.yTop) walkEdge(render, xTop, k.yTop, sTop, xMiddle, k.yMiddle, sMiddle);
  // The second walk overwrites the middle row, starting exactly at the middle corner.
  if (k.yBottom != k.yMiddle) walkEdge(render, xMiddle, k.yMiddle, sMiddle, xBottom, k.yBottom, sBottom);

  const float xStep = static_cast<float>((static_cast<double>(xBottom) - xTop) / (k.yBottom - k.yTop));
  const float sStep = static_cast<float>((static_cast<double>(sBottom) - sTop) / (k.yBottom - k.yTop));
  float x = static_cast<float>(xTop);
  float s = sTop;
  for (int y = k.yTop; y <= k.yBottom; ++y) {
    const int xA = render.spanX[y];
    const int xB = static_cast<int>(std::floor(x));
    // Where both edges fall into one column the row gets no pixel.
    if (xA != xB) raster::fillSpanPlain(target, y, xA, render.spanShade[y], xB, s);
    x = x + xStep;
    s = s + sStep;
  }
}

// One face, tuned only in its spans (see fillRun): the walks of the plain face, restricted to the
// rows of band (edges still walked from the face's top row, so each row gets the values the whole
// face gives it).
template <PixelTarget Target>
void drawGouraudTriangle(const MeshStore& store, RenderState& render, Target& target, int face, RowBand band = {}) {
  raster::FaceCorners k;
  if (!raster::faceCorners<Target>(store, face, k)) return;
  const int first = std::max(k.yTop, band.first), last = std::min(k.yBottom, band.last);
  if (first > last) return;
  const int xTop = store.screenX[k.top], xMiddle = store.screenX[k.middle], xBottom = store.screenX[k.bottom];
  const float sTop = store.vertShade[k.top], sMiddle = store.vertShade[k.middle], sBottom = store.vertShade[k.bottom];
  if (k.yMiddle != k.yTop) walkEdge(render, xTop, k.yTop, sTop, xMiddle, k.yMiddle, sMiddle, last);
  // The second walk overwrites the middle row, starting exactly at the middle corner.
  if (k.yBottom != k.yMiddle && k.yMiddle <= last) {
    walkEdge(render, xMiddle, k.yMiddle, sMiddle, xBottom, k.yBottom, sBottom, last);
  }

  const float xStep = static_cast<float>((static_cast<double>(xBottom) - xTop) / (k.yBottom - k.yTop));
  const float sStep = static_cast<float>((static_cast<double>(sBottom) - sTop) / (k.yBottom - k.yTop));
  float x = static_cast<float>(xTop);
  float s = sTop;
  for (int y = k.yTop; y < first; ++y) {
    x = x + xStep;
    s = s + sStep;
  }
  for (int y = first; y <= last; ++y) {
    const int xA = render.spanX[y];
    const int xB = static_cast<int>(std::floor(x));
    // Where both edges fall into one column the row gets no pixel.
    if (xA != xB) raster::fillSpan(target, y, xA, render.spanShade[y], xB, s);
    x = x + xStep;
    s = s + sStep;
  }
}

// Faces with at most this many rows go through the face lanes.
inline constexpr int faceLaneRows = 8;

// A face of the draw list as the drawing takes it, its corners looked up once: how many rows it
// spans below its top row, and its corners' rows, columns and shades, and whether any of them is
// off range this frame.
struct DrawnFace {
  std::int16_t face, rows;
  std::int16_t r[3], x[3];
  float s[3];
  std::int32_t off;
};

inline DrawnFace drawnFace(const MeshStore& store, int face, int rows, int v1, int v2, int v3) {
  DrawnFace f;
  f.face = static_cast<std::int16_t>(face);
  f.rows = static_cast<std::int16_t>(rows);
  const int v[3] = {v1, v2, v3};
  f.off = 0;
  for (int c = 0; c < 3; ++c) {
    f.r[c] = store.screenY[v[c]];
    f.x[c] = store.screenX[v[c]];
    f.s[c] = store.vertShade[v[c]];
    f.off |= store.offRange[v[c]];
  }
  return f;
}

#if VIEWER_SSE2

namespace lanes {

inline __m128i pick(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128 pick(__m128i mask, __m128 yes, __m128 no) {
  const __m128 m = _mm_castsi128_ps(mask);
  return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no));
}
// Four single-precision values of two double pairs, each rounded as a scalar conversion rounds.
inline __m128 toFloats(__m128d low, __m128d high) { return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)); }
inline __m128d lowDoubles(__m128i v) { return _mm_cvtepi32_pd(v); }
inline __m128d highDoubles(__m128i v) { return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))); }
inline __m128d lowDoubles(__m128 v) { return _mm_cvtps_pd(v); }
inline __m128d highDoubles(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
// (double(b) - a) / den in double for four lanes, as single precision: an edge's or a span's step.
inline __m128 divided(__m128d numLow, __m128d numHigh, __m128i den) {
  return toFloats(_mm_div_pd(numLow, lowDoubles(den)), _mm_div_pd(numHigh, highDoubles(den)));
}
inline __m128 shadeStep(__m128 from, __m128 to, __m128i den) {
  return divided(_mm_sub_pd(lowDoubles(to), lowDoubles(from)), _mm_sub_pd(highDoubles(to), highDoubles(from)), den);
}
inline __m128 columnStep(__m128i from, __m128i to, __m128i den) {
  const __m128i difference = _mm_sub_epi32(to, from);  // exact, as the scalar difference in double is
  return divided(lowDoubles(difference), highDoubles(difference), den);
}
// A row count that is 0 becomes 1 (that edge is never walked; its lane only must not divide by 0).
inline __m128i nonZero(__m128i v) {
  return _mm_or_si128(v, _mm_srli_epi32(_mm_cmpeq_epi32(v, _mm_setzero_si128()), 31));
}
// Bits 0..3 of a lane mask moved to bits 0, 8, 16, 24.
inline std::uint32_t spreadLanes(int mask) { return (static_cast<std::uint32_t>(mask) * 0x204081u) & 0x01010101u; }

}  // namespace lanes

// Up to four faces side by side, one to a lane of the SSE2 registers, each of at most faceLaneRows
// rows: the same roles, the same divisions in double and the same additions in single precision
// as drawGouraudTriangle, lane by lane, then the spans filled face by face, row by row, as the
// faces come in the list.
// Faces' corners as the lanes take them, gathered for several groups of four ahead (so the loads
// of many faces overlap instead of waiting on each group's drawing): rows, columns and shades of
// corners 1, 2 and 3, and whether any corner is off range. A lane without a face holds a copy of
// the group's first, marked off.
inline constexpr int faceLaneGroups = 8;
struct FaceLaneInput {
  static constexpr int size = 4 * faceLaneGroups;
  alignas(16) int r[3][size];
  alignas(16) int x[3][size];
  alignas(16) int off[size];
  alignas(16) float s[3][size];

  void put(int lane, const DrawnFace& f) {
    for (int c = 0; c < 3; ++c) r[c][lane] = f.r[c], x[c][lane] = f.x[c], s[c][lane] = f.s[c];
    off[lane] = f.off;
  }
  // Lanes count..end of the last group padded.
  void pad(int count) {
    const int first = count & ~3;
    for (int lane = count; lane < ((count + 3) & ~3); ++lane) {
      for (int c = 0; c < 3; ++c) r[c][lane] = r[c][first], x[c][lane] = x[c][first], s[c][lane] = s[c][first];
      off[lane] = 1;
    }
  }
};

// The four faces of lanes base..base+3.
template <PixelTarget Target>
void drawFaceLanes(Target& target, const FaceLaneInput& in, int base, RowBand band) {
  using namespace lanes;
  const int(&rAll)[3][FaceLaneInput::size] = in.r;
  const int(&xAll)[3][FaceLaneInput::size] = in.x;
  const float(&sAll)[3][FaceLaneInput::size] = in.s;
  const int* r[3] = {rAll[0] + base, rAll[1] + base, rAll[2] + base};
  const int* x[3] = {xAll[0] + base, xAll[1] + base, xAll[2] + base};
  const float* s[3] = {sAll[0] + base, sAll[1] + base, sAll[2] + base};
  const int* off = in.off + base;
  const auto ints = [](const int* v) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); };
  const auto floats = [](const float* v) { return _mm_load_ps(v); };
  const __m128i r1 = ints(r[0]), r2 = ints(r[1]), r3 = ints(r[2]);
  const __m128i x1 = ints(x[0]), x2 = ints(x[1]), x3 = ints(x[2]);
  const __m128 s1 = floats(s[0]), s2 = floats(s[1]), s3 = floats(s[2]);

  // Ties: of corners 1 and 2 on one row, 1 is the top; corner 3 moves only on a strict difference.
  const __m128i twoOnTop = _mm_cmpgt_epi32(r1, r2);
  __m128i topRow = pick(twoOnTop, r2, r1), bottomRow = pick(twoOnTop, r1, r2);
  __m128i topX = pick(twoOnTop, x2, x1), bottomX = pick(twoOnTop, x1, x2);
  __m128 topS = pick(twoOnTop, s2, s1), bottomS = pick(twoOnTop, s1, s2);
  const __m128i threeAtBottom = _mm_cmpgt_epi32(r3, bottomRow);
  const __m128i threeOnTop = _mm_andnot_si128(threeAtBottom, _mm_cmpgt_epi32(topRow, r3));
  const __m128i midRow = pick(threeAtBottom, bottomRow, pick(threeOnTop, topRow, r3));
  const __m128i midX = pick(threeAtBottom, bottomX, pick(threeOnTop, topX, x3));
  const __m128 midS = pick(threeAtBottom, bottomS, pick(threeOnTop, topS, s3));
  topRow = pick(threeOnTop, r3, topRow), topX = pick(threeOnTop, x3, topX), topS = pick(threeOnTop, s3, topS);
  bottomRow = pick(threeAtBottom, r3, bottomRow), bottomX = pick(threeAtBottom, x3, bottomX);
  bottomS = pick(threeAtBottom, s3, bottomS);

  const __m128i drawn = _mm_andnot_si128(
      _mm_or_si128(_mm_cmpeq_epi32(topRow, bottomRow), _mm_cmpgt_epi32(ints(off), _mm_setzero_si128())),
      _mm_castps_si128(_mm_and_ps(_mm_cmpgt_ps(_mm_cvtepi32_ps(topRow), _mm_set1_ps(Target::acceptTop)),
                                  _mm_cmplt_ps(_mm_cvtepi32_ps(bottomRow), _mm_set1_ps(Target::acceptBottom)))));
  if (_mm_movemask_ps(_mm_castsi128_ps(drawn)) == 0) return;

  // Top to middle, middle to bottom, top to bottom; an edge on one row is never walked.
  const __m128i upperRows = nonZero(_mm_sub_epi32(midRow, topRow));
  const __m128i lowerRows = nonZero(_mm_sub_epi32(bottomRow, midRow));
  const __m128i wholeRows = nonZero(_mm_sub_epi32(bottomRow, topRow));
  const __m128 upperXStep = columnStep(topX, midX, upperRows), upperSStep = shadeStep(topS, midS, upperRows);
  const __m128 lowerXStep = columnStep(midX, bottomX, lowerRows), lowerSStep = shadeStep(midS, bottomS, lowerRows);
  const __m128 longXStep = columnStep(topX, bottomX, wholeRows), longSStep = shadeStep(topS, bottomS, wholeRows);

  __m128 upperX = _mm_cvtepi32_ps(topX), upperS = topS;
  __m128 lowerX = _mm_cvtepi32_ps(midX), lowerS = midS;
  __m128 longX = upperX, longS = topS;
  const __m128i flatBottom = _mm_cmpeq_epi32(bottomRow, midRow);
  const __m128i lastRow = _mm_min_epi16(bottomRow, _mm_set1_epi32(band.last));  // rows fit 16 bits
  const __m128i firstRow = _mm_set1_epi32(band.first - 1);
  alignas(16) int topRows[4], rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(topRows), topRow);
  _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm_sub_epi32(bottomRow, topRow));
  int tallest = 0;
  for (int lane = 0; lane < 4; ++lane) tallest = std::max(tallest, rows[lane]);

  alignas(16) int left[faceLaneRows][4], right[faceLaneRows][4];
  alignas(16) float start[faceLaneRows][4], step[faceLaneRows][4];
  std::uint32_t spans = 0;  // bit 8 * lane + row: that row of that face has a span
  __m128i y = topRow;
  for (int k = 0; k <= tallest; ++k) {
    // From the middle row on the second edge gives the short side, unless the bottom is flat.
    const __m128i lower = _mm_andnot_si128(flatBottom, _mm_cmpgt_epi32(y, _mm_sub_epi32(midRow, _mm_set1_epi32(1))));
    const __m128 shortX = pick(lower, lowerX, upperX), shortS = pick(lower, lowerS, upperS);
    const __m128i packed = _mm_packs_epi32(simd::floorFour(shortX), simd::floorFour(shortX));
    const __m128i xA = _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);  // held to 16 bits, as the table is
    const __m128i xB = simd::floorFour(longX);
    const __m128i aLeft = _mm_cmplt_epi32(xA, xB);
    const __m128i width = _mm_sub_epi32(xB, xA);
    const __m128i kept = _mm_andnot_si128(
        _mm_cmpeq_epi32(width, _mm_setzero_si128()),
        _mm_and_si128(drawn, _mm_andnot_si128(_mm_cmpgt_epi32(y, lastRow), _mm_cmpgt_epi32(y, firstRow))));
    _mm_store_si128(reinterpret_cast<__m128i*>(left[k]), pick(aLeft, xA, xB));
    _mm_store_si128(reinterpret_cast<__m128i*>(right[k]), pick(aLeft, xB, xA));
    _mm_store_ps(start[k], pick(aLeft, shortS, longS));
    _mm_store_ps(step[k], shadeStep(shortS, longS, nonZero(width)));
    spans |= spreadLanes(_mm_movemask_ps(_mm_castsi128_ps(kept))) << k;

    upperX = _mm_add_ps(upperX, upperXStep);
    upperS = _mm_add_ps(upperS, upperSStep);
    lowerX = pick(lower, _mm_add_ps(lowerX, lowerXStep), lowerX);
    lowerS = pick(lower, _mm_add_ps(lowerS, lowerSStep), lowerS);
    longX = _mm_add_ps(longX, longXStep);
    longS = _mm_add_ps(longS, longSStep);
    y = _mm_add_epi32(y, _mm_set1_epi32(1));
  }
  while (spans != 0) {
    const int bit = std::countr_zero(spans);
    spans &= spans - 1;
    const int lane = bit >> 3, k = bit & 7;
    raster::fillRun(target, topRows[lane] + k, left[k][lane], start[k][lane], step[k][lane], right[k][lane]);
  }
}
#endif

#if VIEWER_AVX2
// Eight faces side by side in the AVX2 registers, as drawFaceLanes works four: the same roles,
// divisions and additions lane by lane. A batch of faces is set up with the faces sorted by their
// number of rows, so that the eight of a group end near the same row and few lanes idle, and then
// filled face by face in the order they came.
namespace wide {

using Ints = __m256i;
using Floats = __m256;

VIEWER_AVX2_TARGET inline Ints pick(Ints mask, Ints yes, Ints no) { return _mm256_blendv_epi8(no, yes, mask); }
VIEWER_AVX2_TARGET inline Floats pick(Ints mask, Floats yes, Floats no) {
  return _mm256_blendv_ps(no, yes, _mm256_castsi256_ps(mask));
}
VIEWER_AVX2_TARGET inline Ints ints(const int* v) { return _mm256_loadu_si256(reinterpret_cast<const Ints*>(v)); }
VIEWER_AVX2_TARGET inline Floats floats(const float* v) { return _mm256_loadu_ps(v); }
VIEWER_AVX2_TARGET inline void store(int* to, Ints v) { _mm256_storeu_si256(reinterpret_cast<Ints*>(to), v); }
VIEWER_AVX2_TARGET inline Ints all(int v) { return _mm256_set1_epi32(v); }
VIEWER_AVX2_TARGET inline __m256d lowDoubles(Ints v) { return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v)); }
VIEWER_AVX2_TARGET inline __m256d highDoubles(Ints v) { return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1)); }
VIEWER_AVX2_TARGET inline __m256d lowDoubles(Floats v) { return _mm256_cvtps_pd(_mm256_castps256_ps128(v)); }
VIEWER_AVX2_TARGET inline __m256d highDoubles(Floats v) { return _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)); }
// Eight single-precision values of two groups of four doubles, each rounded as a scalar conversion.
VIEWER_AVX2_TARGET inline Floats toFloats(__m256d low, __m256d high) {
  return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
}
VIEWER_AVX2_TARGET inline Floats divided(__m256d numLow, __m256d numHigh, Ints den) {
  return toFloats(_mm256_div_pd(numLow, lowDoubles(den)), _mm256_div_pd(numHigh, highDoubles(den)));
}
VIEWER_AVX2_TARGET inline Floats shadeStep(Floats from, Floats to, Ints den) {
  return divided(_mm256_sub_pd(lowDoubles(to), lowDoubles(from)), _mm256_sub_pd(highDoubles(to), highDoubles(from)),
                 den);
}
VIEWER_AVX2_TARGET inline Floats columnStep(Ints from, Ints to, Ints den) {
  const Ints difference = _mm256_sub_epi32(to, from);  // exact, as the scalar difference in double is
  return divided(lowDoubles(difference), highDoubles(difference), den);
}
VIEWER_AVX2_TARGET inline Ints nonZero(Ints v) {
  return _mm256_or_si256(v, _mm256_srli_epi32(_mm256_cmpeq_epi32(v, _mm256_setzero_si256()), 31));
}
// The floor of eight floats below 2^31 in magnitude, as simd::floorFour.
VIEWER_AVX2_TARGET inline Ints floorEight(Floats value) {
  const Ints truncated = _mm256_cvttps_epi32(value);
  return _mm256_add_epi32(truncated,
                          _mm256_castps_si256(_mm256_cmp_ps(value, _mm256_cvtepi32_ps(truncated), _CMP_LT_OS)));
}
VIEWER_AVX2_TARGET inline Floats magnitude(Floats v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
// Held to 16 bits, as the row table holds a column.
VIEWER_AVX2_TARGET inline Ints to16(Ints v) { return _mm256_max_epi32(_mm256_min_epi32(v, all(32767)), all(-32768)); }

// The pixel type of a target's rows (none without rows).
template <class Target, bool hasRows>
struct RowPixel {
  using type = std::uint8_t;
};
template <class Target>
struct RowPixel<Target, true> {
  using type = std::remove_pointer_t<decltype(pixelRow(std::declval<Target&>(), 0))>;
};

// For each set of rows (bit k: row k), those rows in ascending order, one to a byte.
inline constexpr auto rowsOfBits = [] {
  std::array<std::uint64_t, 256> rows{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      if (bits >> k & 1) rows[bits] |= static_cast<std::uint64_t>(k) << (8 * n++);
    }
  }
  return rows;
}();

// The first count (2 to 4) pixels of four written over out, the rest left as they are (the
// bits kept looked up, not chosen by a branch).
inline constexpr std::uint32_t keptBytes[5] = {~0u, ~0u << 8, ~0u << 16, ~0u << 24, 0};
inline constexpr std::uint64_t keptWords[5] = {~0ull, ~0ull << 16, ~0ull << 32, ~0ull << 48, 0};
inline void writeFour(std::uint8_t* out, std::uint32_t four, int count) {
  const std::uint32_t keep = keptBytes[count];
  std::uint32_t old;
  std::memcpy(&old, out, sizeof old);
  const std::uint32_t fresh = (old & keep) | (four & ~keep);
  std::memcpy(out, &fresh, sizeof fresh);
}
inline void writeFour(std::int16_t* out, std::uint64_t four, int count) {
  const std::uint64_t keep = keptWords[count];
  std::uint64_t old;
  std::memcpy(&old, out, sizeof old);
  const std::uint64_t fresh = (old & keep) | (four & ~keep);
  std::memcpy(out, &fresh, sizeof fresh);
}

}  // namespace wide

template <PixelTarget Target>
struct WideFaceBatch {
  // Where the target hands out its rows, a span of at most four pixels inside them is written from
  // the four values the lanes work out for every row, in one masked store.
  static constexpr bool quickPixels = requires(Target & t) { pixelRow(t, 0); };
  using Pixel = typename wide::RowPixel<Target, quickPixels>::type;
  using FourPixels = std::conditional_t<sizeof(Pixel) == 1, std::uint32_t, std::uint64_t>;

  static constexpr int lanes = 8;
  static constexpr int size = FaceLaneInput::size;  // faces set up together
  static_assert(size % lanes == 0);
  static constexpr int shortRows = 2;  // most faces of a mesh at rest on the screen

  // Short faces take slots from the front, tall ones from the back, so that the eight faces of a
  // group mostly end near the same row and few lanes idle.
  bool full() const { return front > back; }
  // A face of 0..faceLaneRows - 1 rows below its top row; one on a single row is never drawn, only
  // written where the next face goes. Without a branch: which end a face takes, and whether it is
  // kept, is no pattern a predictor learns.
  void add(const DrawnFace& f) {
    const int rows = f.rows;
    // (Sign bits, not comparisons, which the compiler may turn back into branches.)
    const int isShort = 1 + ((shortRows - rows) >> 31), kept = (-rows >> 31) & 1;
    const int slot = (front & -isShort) | (back & (isShort - 1));
    in.put(slot, f);
    tallest[slot] = rows;
    slotOf[count] = slot;
    count += kept;
    front += isShort & kept;
    back -= (1 - isShort) & kept;
  }
  VIEWER_AVX2_TARGET void draw(Target& target, RowBand band) {
    if (count == 0) return;
    // Groups of eight slots that hold a face; slots front..back hold none and are padded.
    for (int first = 0; first < size; first += lanes) {
      const int last = first + lanes - 1;
      if (first >= front && last <= back) continue;
      const int model = first < front ? first : back + 1;
      int rows = 0;
      for (int slot = first; slot <= last; ++slot) {
        if (slot >= front && slot <= back) {
          pad(model, slot);
        } else {
          rows = std::max(rows, tallest[slot]);
        }
      }
      setUp(first, rows, band);
    }
    // The spans in the order the faces came, each face's from its top row down, listed without a
    // branch (the number of spans a face has is no pattern a predictor learns).
    int spans = 0;
    for (int i = 0; i < count; ++i) {
      const int slot = slotOf[i];
      const auto rows = static_cast<unsigned>(rowBits[slot]);
      const std::uint64_t below = wide::rowsOfBits[rows];
      std::memcpy(spanRow + spans, &below, sizeof below);
      for (int k = 0; k < faceLaneRows; ++k) spanSlot[spans + k] = static_cast<std::uint8_t>(slot);
      spans += std::popcount(rows);
    }
    for (int n = 0; n < spans; ++n) {
      const int slot = spanSlot[n], k = spanRow[n];
      const int y = top[slot] + k;
      if constexpr (quickPixels) {
        if (quickBits[slot] >> k & 1) {
          wide::writeFour(pixelRow(target, y) + (left[k][slot] - Target::firstColumn), four[k][slot],
                          right[k][slot] - left[k][slot] + 1);
          continue;
        }
      }
      raster::fillRun(target, y, left[k][slot], start[k][slot], step[k][slot], right[k][slot]);
    }
    count = 0, front = 0, back = size - 1;
  }

 private:
  // A lane without a face: a copy of one with a face, marked off.
  void pad(int model, int slot) {
    for (int c = 0; c < 3; ++c) in.r[c][slot] = in.r[c][model], in.x[c][slot] = in.x[c][model];
    for (int c = 0; c < 3; ++c) in.s[c][slot] = in.s[c][model];
    in.off[slot] = 1;
  }

  // The spans of the eight faces of slots base..base+7, rows 0..rows below their tops.
  VIEWER_AVX2_TARGET void setUp(int base, int rows, RowBand band) {
    using namespace wide;
    const Ints r1 = ints(in.r[0] + base), r2 = ints(in.r[1] + base), r3 = ints(in.r[2] + base);
    const Ints x1 = ints(in.x[0] + base), x2 = ints(in.x[1] + base), x3 = ints(in.x[2] + base);
    const Floats s1 = floats(in.s[0] + base), s2 = floats(in.s[1] + base), s3 = floats(in.s[2] + base);

    // Ties: of corners 1 and 2 on one row, 1 is the top; corner 3 moves only on a strict difference.
    const Ints twoOnTop = _mm256_cmpgt_epi32(r1, r2);
    Ints topRow = pick(twoOnTop, r2, r1), bottomRow = pick(twoOnTop, r1, r2);
    Ints topX = pick(twoOnTop, x2, x1), bottomX = pick(twoOnTop, x1, x2);
    Floats topS = pick(twoOnTop, s2, s1), bottomS = pick(twoOnTop, s1, s2);
    const Ints threeAtBottom = _mm256_cmpgt_epi32(r3, bottomRow);
    const Ints threeOnTop = _mm256_andnot_si256(threeAtBottom, _mm256_cmpgt_epi32(topRow, r3));
    const Ints midRow = pick(threeAtBottom, bottomRow, pick(threeOnTop, topRow, r3));
    const Ints midX = pick(threeAtBottom, bottomX, pick(threeOnTop, topX, x3));
    const Floats midS = pick(threeAtBottom, bottomS, pick(threeOnTop, topS, s3));
    topRow = pick(threeOnTop, r3, topRow), topX = pick(threeOnTop, x3, topX), topS = pick(threeOnTop, s3, topS);
    bottomRow = pick(threeAtBottom, r3, bottomRow), bottomX = pick(threeAtBottom, x3, bottomX);
    bottomS = pick(threeAtBottom, s3, bottomS);

    const Ints inside = _mm256_castps_si256(
        _mm256_and_ps(_mm256_cmp_ps(_mm256_cvtepi32_ps(topRow), _mm256_set1_ps(Target::acceptTop), _CMP_GT_OS),
                      _mm256_cmp_ps(_mm256_cvtepi32_ps(bottomRow), _mm256_set1_ps(Target::acceptBottom), _CMP_LT_OS)));
    const Ints drawn = _mm256_andnot_si256(
        _mm256_or_si256(_mm256_cmpeq_epi32(topRow, bottomRow), _mm256_cmpgt_epi32(ints(in.off + base), all(0))),
        inside);
    store(top + base, topRow);
    if (_mm256_movemask_ps(_mm256_castsi256_ps(drawn)) == 0) {
      store(rowBits + base, all(0));
      return;
    }

    // Top to middle, middle to bottom, top to bottom; an edge on one row is never walked.
    const Ints upperRows = nonZero(_mm256_sub_epi32(midRow, topRow));
    const Ints lowerRows = nonZero(_mm256_sub_epi32(bottomRow, midRow));
    const Ints wholeRows = nonZero(_mm256_sub_epi32(bottomRow, topRow));
    const Floats upperXStep = columnStep(topX, midX, upperRows), upperSStep = shadeStep(topS, midS, upperRows);
    const Floats lowerXStep = columnStep(midX, bottomX, lowerRows), lowerSStep = shadeStep(midS, bottomS, lowerRows);
    const Floats longXStep = columnStep(topX, bottomX, wholeRows), longSStep = shadeStep(topS, bottomS, wholeRows);

    Floats upperX = _mm256_cvtepi32_ps(topX), upperS = topS;
    Floats lowerX = _mm256_cvtepi32_ps(midX), lowerS = midS;
    Floats longX = upperX, longS = topS;
    const Ints flatBottom = _mm256_cmpeq_epi32(bottomRow, midRow);
    const Ints beforeMiddle = _mm256_sub_epi32(midRow, all(1));
    const Ints lastRow = _mm256_min_epi32(bottomRow, all(band.last));
    const Ints firstRow = all(band.first - 1);
    Ints bits = _mm256_setzero_si256(), quick4 = _mm256_setzero_si256();
    Ints y = topRow;
    for (int k = 0; k <= rows; ++k) {
      // From the middle row on the second edge gives the short side, unless the bottom is flat.
      const Ints lower = _mm256_andnot_si256(flatBottom, _mm256_cmpgt_epi32(y, beforeMiddle));
      const Floats shortX = pick(lower, lowerX, upperX), shortS = pick(lower, lowerS, upperS);
      const Ints xA = to16(floorEight(shortX));
      const Ints xB = floorEight(longX);
      const Ints aLeft = _mm256_cmpgt_epi32(xB, xA);
      const Ints width = _mm256_sub_epi32(xB, xA);
      const Ints kept = _mm256_andnot_si256(
          _mm256_cmpeq_epi32(width, _mm256_setzero_si256()),
          _mm256_and_si256(drawn,
                           _mm256_andnot_si256(_mm256_cmpgt_epi32(y, lastRow), _mm256_cmpgt_epi32(y, firstRow))));
      const Ints spanLeft = pick(aLeft, xA, xB), spanRight = pick(aLeft, xB, xA);
      const Floats spanStart = pick(aLeft, shortS, longS);
      const Floats spanStep = shadeStep(shortS, longS, nonZero(width));
      store(left[k] + base, spanLeft);
      store(right[k] + base, spanRight);
      _mm256_storeu_ps(start[k] + base, spanStart);
      _mm256_storeu_ps(step[k] + base, spanStep);
      bits = _mm256_or_si256(bits, _mm256_and_si256(kept, all(1 << k)));
      if constexpr (quickPixels) {
        storeFour(k, base, spanStart, spanStep);
        // Four pixels inside the row, and shades well inside what the floor in 32 bits takes.
        const Ints quick = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(all(4), _mm256_sub_epi32(spanRight, spanLeft)),
                             _mm256_andnot_si256(_mm256_cmpgt_epi32(all(Target::firstColumn), spanLeft),
                                                 _mm256_cmpgt_epi32(all(Target::lastColumn - 2), spanLeft))),
            _mm256_castps_si256(_mm256_and_ps(_mm256_cmp_ps(magnitude(spanStart), _mm256_set1_ps(1e6f), _CMP_LT_OQ),
                                              _mm256_cmp_ps(magnitude(spanStep), _mm256_set1_ps(1e5f), _CMP_LT_OQ))));
        quick4 = _mm256_or_si256(quick4, _mm256_and_si256(quick, all(1 << k)));
      }

      upperX = _mm256_add_ps(upperX, upperXStep);
      upperS = _mm256_add_ps(upperS, upperSStep);
      lowerX = pick(lower, _mm256_add_ps(lowerX, lowerXStep), lowerX);
      lowerS = pick(lower, _mm256_add_ps(lowerS, lowerSStep), lowerS);
      longX = _mm256_add_ps(longX, longXStep);
      longS = _mm256_add_ps(longS, longSStep);
      y = _mm256_add_epi32(y, all(1));
    }
    store(rowBits + base, bits);
    store(quickBits + base, quick4);
  }

  // The first four pixels of row k's spans from their left ends, as the span loop makes them: each
  // shade the last plus the step, floored and held at the 16-bit ends.
  VIEWER_AVX2_TARGET void storeFour(int k, int base, wide::Floats s0, wide::Floats increment) {
    using namespace wide;
    const Floats s1 = _mm256_add_ps(s0, increment), s2 = _mm256_add_ps(s1, increment);
    const Floats s3 = _mm256_add_ps(s2, increment);
    // Sixteen-bit values, per half of the register: lanes 0, 1 of that half, then 2, 3.
    const Ints p01 = _mm256_packs_epi32(floorEight(s0), floorEight(s1));
    const Ints p23 = _mm256_packs_epi32(floorEight(s2), floorEight(s3));
    const Ints a = _mm256_unpacklo_epi16(p01, p23), b = _mm256_unpackhi_epi16(p01, p23);
    const Ints lanes01 = _mm256_unpacklo_epi16(a, b), lanes23 = _mm256_unpackhi_epi16(a, b);
    const Ints low = _mm256_permute2x128_si256(lanes01, lanes23, 0x20);   // lanes 0..3
    const Ints high = _mm256_permute2x128_si256(lanes01, lanes23, 0x31);  // lanes 4..7
    auto* out = reinterpret_cast<Ints*>(four[k] + base);
    if constexpr (sizeof(Pixel) == 2) {
      _mm256_storeu_si256(out, low);
      _mm256_storeu_si256(out + 1, high);
    } else {
      // The low byte of each.
      const Ints lowByte = _mm256_set1_epi16(0xFF);
      const Ints bytes = _mm256_packus_epi16(_mm256_and_si256(low, lowByte), _mm256_and_si256(high, lowByte));
      _mm256_storeu_si256(out, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
  }

  int count = 0, front = 0, back = size - 1;
  int slotOf[size];
  FaceLaneInput in;
  // By slot: rows below the top, the top row, the rows that have a span (bit k: row top + k).
  int tallest[size];
  alignas(32) int top[size];
  alignas(32) int rowBits[size];
  alignas(32) int quickBits[size];  // bit k: that row's span is written whole from four
  // By row below the top, then slot: the span's ends, its shade at the left end and its step, and
  // its first four pixels.
  alignas(32) int left[faceLaneRows][size], right[faceLaneRows][size];
  alignas(32) float start[faceLaneRows][size], step[faceLaneRows][size];
  alignas(32) FourPixels four[faceLaneRows][size];
  // The spans in drawing order: slot and row below the top (room for a whole face's eight past
  // the last).
  std::uint8_t spanSlot[size * faceLaneRows + faceLaneRows];
  std::uint8_t spanRow[size * faceLaneRows + faceLaneRows];
};
#endif

#if VIEWER_SSE2
// Faces four at a time through drawFaceLanes, in the order they came.
template <PixelTarget Target>
struct FaceLaneBatch {
  bool full() const { return waiting == FaceLaneInput::size; }
  // A face on a single row is never drawn: it is only written where the next one goes.
  void add(const DrawnFace& f) {
    gathered.put(waiting, f);
    waiting += f.rows != 0 ? 1 : 0;
  }
  void draw(Target& target, RowBand band) {
    gathered.pad(waiting);
    for (int base = 0; base < waiting; base += 4) drawFaceLanes(target, gathered, base, band);
    waiting = 0;
  }

  FaceLaneInput gathered;
  int waiting = 0;
};
#endif

// Without SIMD every face is drawn on its own as it comes.
template <PixelTarget Target>
struct SingleFaces {
  bool full() const { return false; }
  void add(const DrawnFace& f) {
    if (f.rows != 0) drawGouraudTriangle(*store, *render, *target, f.face, band);
  }
  void draw(Target&, RowBand) {}

  const MeshStore* store;
  RenderState* render;
  Target* target;
  RowBand band;
};

namespace raster {

// The faces at draw-list positions position(0), ..., position(count - 1) that can put a pixel in
// band, in that order, each handed to sink as the drawing takes it.
template <class Positions, class Sink>
[[gnu::always_inline]] inline void forEachDrawnFace(const MeshStore& store, RowBand band, int count, Positions position,
                                                    Sink&& sink) {
  // The corners of later faces are fetched ahead: the list is in depth order, their vertices
  // anywhere in the arrays.
  constexpr int ahead = 8;
  const auto fetch = [&](int k) {
    const int face = store.drawList[position(k)];
    for (int c = 1; c <= 3; ++c) {
      const int v = store.corner(face, c);
      __builtin_prefetch(&store.screenY[v]);
      __builtin_prefetch(&store.screenX[v]);
      __builtin_prefetch(&store.vertShade[v]);
    }
    __builtin_prefetch(&store.polyVert[store.drawList[position(std::min(k + ahead, count - 1))] * polyVertSlots]);
  };
  // Only where the mesh is too large for the first-level cache is it worth its loads.
  const bool fetchAhead = count >= 2000;
  for (int k = 0; fetchAhead && k < std::min(ahead, count); ++k) fetch(k);
  // Slots 0..3 of a face's corners in one word, slot 0 masked off.
  const auto cornersOf = [&](int face) {
    std::uint64_t word;
    std::memcpy(&word, &store.polyVert[face * polyVertSlots], sizeof word);
    return word >> 16;
  };
  std::uint64_t lastCorners = ~std::uint64_t{0};
  for (int k = 0; k < count; ++k) {
    if (fetchAhead && k + ahead < count) fetch(k + ahead);
    const int face = store.drawList[position(k)];
    // A face with the same corners as the one drawn just before it writes the same values to the
    // same pixels again (a file may repeat one face thousands of times): it changes nothing.
    const std::uint64_t corners = cornersOf(face);
    if (corners == lastCorners) continue;
    lastCorners = corners;
    const int v1 = store.corner(face, 1), v2 = store.corner(face, 2), v3 = store.corner(face, 3);
    const int r1 = store.screenY[v1], r2 = store.screenY[v2], r3 = store.screenY[v3];
    // Chosen, not branched on: which corner is the top is no pattern a predictor learns.
    int top = r2 < r1 ? r2 : r1, bottom = r2 < r1 ? r1 : r2;
    top = r3 < top ? r3 : top;
    bottom = bottom < r3 ? r3 : bottom;
    if (bottom < band.first || top > band.last) continue;
    // A tall face is drawn on its own from the store; its corners are not needed here.
    const int rows = std::min(bottom - top, faceLaneRows);
    sink(drawnFace(store, face, rows, v1, v2, v3));
  }
}

// One face: faces of fewer than faceLaneRows rows go to the batch, which draws them when full and
// before any taller face, drawn on its own, in turn.
template <PixelTarget Target, class Batch>
[[gnu::always_inline]] inline void drawFace(Batch& batch, const MeshStore& store, RenderState& render, Target& target,
                                            RowBand band, const DrawnFace& f) {
  if (f.rows < faceLaneRows) {
    batch.add(f);
    if (batch.full()) batch.draw(target, band);
    return;
  }
  batch.draw(target, band);
  drawGouraudTriangle(store, render, target, f.face, band);
}

// The faces a source hands over (source(sink) calls sink for each, in drawing order).
template <PixelTarget Target, class Batch, class Source>
[[gnu::always_inline]] inline void drawWith(Batch& batch, const MeshStore& store, RenderState& render, Target& target,
                                            RowBand band, Source& source) {
  source([&](const DrawnFace& f) { drawFace(batch, store, render, target, band, f); });
  batch.draw(target, band);
}

#if VIEWER_AVX2
template <PixelTarget Target, class Source>
VIEWER_AVX2_TARGET void drawWide(const MeshStore& store, RenderState& render, Target& target, RowBand band,
                                 Source& source) {
  WideFaceBatch<Target> batch;
  drawWith(batch, store, render, target, band, source);
}
#endif

template <PixelTarget Target, class Source>
void drawFrom(const MeshStore& store, RenderState& render, Target& target, RowBand band, Source& source) {
#if VIEWER_AVX2
  if (lanes::kernels().width >= 8) {
    drawWide(store, render, target, band, source);
    return;
  }
#endif
#if VIEWER_SSE2
  FaceLaneBatch<Target> batch;
#else
  SingleFaces<Target> batch{&store, &render, &target, band};
#endif
  drawWith(batch, store, render, target, band, source);
}

}  // namespace raster

// Farthest first: the list is in ascending depth, so it is drawn from its end. Short faces go
// through the face lanes several at a time; a taller one is drawn on its own, in turn.
template <PixelTarget Target>
void drawVisibleFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band = {}) {
  const int last = store.visibleCount;
  auto source = [&](auto&& sink) {
    raster::forEachDrawnFace(
        store, band, last, [last](int k) { return last - k; }, sink);
  };
  raster::drawFrom(store, render, target, band, source);
}

// The same for the draw-list positions given, in the order given: for a band of rows, the faces
// that reach into it.
template <PixelTarget Target>
void drawListedFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band,
                     const std::int16_t* positions, int count) {
  auto source = [&](auto&& sink) {
    raster::forEachDrawnFace(
        store, band, count, [positions](int k) { return positions[k]; }, sink);
  };
  raster::drawFrom(store, render, target, band, source);
}

// This frame's faces as the drawing takes them, farthest first, into faces (room for every listed
// face); returns how many. What drawVisibleFaces does before it draws, done apart so that another
// thread can do it.
inline int takeVisibleFaces(const MeshStore& store, DrawnFace* faces) {
  const int last = store.visibleCount;
  int count = 0;
  raster::forEachDrawnFace(
      store, RowBand{}, last, [last](int k) { return last - k; }, [&](const DrawnFace& f) { faces[count++] = f; });
  return count;
}

// The faces takeVisibleFaces gave, drawn as drawVisibleFaces draws them (the store for the faces
// too tall for the lanes).
template <PixelTarget Target>
void drawTakenFaces(const MeshStore& store, RenderState& render, Target& target, const DrawnFace* faces, int count) {
  auto source = [&](auto&& sink) {
    for (int k = 0; k < count; ++k) sink(faces[k]);
  };
  raster::drawFrom(store, render, target, RowBand{}, source);
}

}  // namespace sv
