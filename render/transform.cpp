// Vertex transform and projection: rotated X across, rotated Z down, rotated Y the depth.
#include "render/transform.h"

#include <cmath>
#include <cstring>

#include "render/simd.h"

namespace sv {

namespace {

// Rounds to nearest, ties to even; false when the result has no 16-bit column or row.
bool projectCoordinate(double value, std::int16_t& out) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return false;
  out = static_cast<std::int16_t>(rounded);
  return true;
}

// Vertices first..last, one at a time.
void transformRange(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last) {
  const double m11 = render.matrix(1, 1), m21 = render.matrix(2, 1), m31 = render.matrix(3, 1);
  const double m12 = render.matrix(1, 2), m22 = render.matrix(2, 2), m32 = render.matrix(3, 2);
  const double m13 = render.matrix(1, 3), m23 = render.matrix(2, 3), m33 = render.matrix(3, 3);
  for (int i = first; i <= last; ++i) {
    const double x = store.vertX[i], y = store.vertY[i], z = store.vertZ[i];
    store.rotX[i] = static_cast<float>(m11 * x + m21 * y + m31 * z);
    store.rotY[i] = static_cast<float>(m12 * x + m22 * y + m32 * z);
    store.rotZ[i] = static_cast<float>(m13 * x + m23 * y + m33 * z);
    // Far zoom can push a vertex past what a 16-bit column holds: its faces sit this frame out.
    const bool columnFits = projectCoordinate(static_cast<double>(store.rotX[i]) + centreX, store.screenX[i]);
    const bool rowFits = projectCoordinate(static_cast<double>(store.rotZ[i]) + centreY, store.screenY[i]);
    store.offRange[i] = columnFits && rowFits ? 0 : 1;
  }
}

}  // namespace

#if VIEWER_SSE2
namespace {

// Round to nearest, ties to even, by the one addition that leaves no fraction: exact for values
// below 2^51 in magnitude; larger ones, infinities and NaN come out far from any 16-bit value, as
// nearbyint's do, so the range test below treats every value as projectCoordinate does.
inline __m128d nearestWhole(__m128d value) {
  const __m128d shift = _mm_set1_pd(6755399441055744.0);  // 1.5 * 2^52
  return _mm_sub_pd(_mm_add_pd(value, shift), shift);
}

// The 16-bit coordinates of four projections: stored where they fit, the old value kept where
// not (as projectCoordinate leaves it); the fit mask in four 16-bit lanes.
inline __m128i storeCoordinates(std::int16_t* out, __m128d low, __m128d high) {
  const __m128d lowRounded = nearestWhole(low), highRounded = nearestWhole(high);
  const auto fit = [](__m128d r) {
    return _mm_and_pd(_mm_cmpge_pd(r, _mm_set1_pd(-32768.0)), _mm_cmple_pd(r, _mm_set1_pd(32767.0)));
  };
  const __m128i fits32 = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castpd_ps(fit(lowRounded)), _mm_castpd_ps(fit(highRounded)), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i fits = _mm_packs_epi32(fits32, fits32);
  const __m128i whole = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lowRounded), _mm_cvttpd_epi32(highRounded));
  const __m128i packed = _mm_packs_epi32(whole, whole);
  __m128i* place = reinterpret_cast<__m128i*>(out);
  const __m128i old = _mm_loadl_epi64(place);
  _mm_storel_epi64(place, _mm_or_si128(_mm_and_si128(fits, packed), _mm_andnot_si128(fits, old)));
  return fits;
}

}  // namespace
#endif

#if VIEWER_AVX2
namespace {

VIEWER_AVX2_TARGET inline __m256d rowOf(__m256d a, __m256d b, __m256d c, __m256d x, __m256d y, __m256d z) {
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, x), _mm256_mul_pd(b, y)), _mm256_mul_pd(c, z));
}

// Eight rotated coordinates plus the centre, in double, rounded to whole numbers as nearbyint does
// (the conversion rounds by the same mode); the fit mask in eight 16-bit lanes beside them. A value
// with no 32-bit integer, infinity or NaN converts to -2^31, which fails the range test as it should.
VIEWER_AVX2_TARGET inline __m128i projectEight(__m128 low, __m128 high, __m256d centre, __m128i& fits) {
  const __m128i lowWhole = _mm256_cvtpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(low), centre));
  const __m128i highWhole = _mm256_cvtpd_epi32(_mm256_add_pd(_mm256_cvtps_pd(high), centre));
  const __m256i whole = _mm256_set_m128i(highWhole, lowWhole);
  const __m256i inside = _mm256_and_si256(_mm256_cmpgt_epi32(whole, _mm256_set1_epi32(-32769)),
                                          _mm256_cmpgt_epi32(_mm256_set1_epi32(32768), whole));
  fits = _mm_packs_epi32(_mm256_castsi256_si128(inside), _mm256_extracti128_si256(inside, 1));
  return _mm_packs_epi32(lowWhole, highWhole);
}

// Eight vertices at a time, four to a register of doubles, in the scalar code's order; returns the
// first vertex left for the narrower loops.
VIEWER_AVX2_TARGET int transformEights(MeshStore& store, const RenderState& render, float centreX, float centreY,
                                       int first, int last) {
  const __m256d m11 = _mm256_set1_pd(render.matrix(1, 1)), m21 = _mm256_set1_pd(render.matrix(2, 1));
  const __m256d m31 = _mm256_set1_pd(render.matrix(3, 1)), m12 = _mm256_set1_pd(render.matrix(1, 2));
  const __m256d m22 = _mm256_set1_pd(render.matrix(2, 2)), m32 = _mm256_set1_pd(render.matrix(3, 2));
  const __m256d m13 = _mm256_set1_pd(render.matrix(1, 3)), m23 = _mm256_set1_pd(render.matrix(2, 3));
  const __m256d m33 = _mm256_set1_pd(render.matrix(3, 3));
  const __m256d cx = _mm256_set1_pd(centreX), cy = _mm256_set1_pd(centreY);
  // Pointers taken once: the byte stores below could otherwise be the vectors' own pointers.
  const float *vx = store.vertX.data(), *vy = store.vertY.data(), *vz = store.vertZ.data();
  float *rx = store.rotX.data(), *ry = store.rotY.data(), *rz = store.rotZ.data();
  std::int16_t *sx = store.screenX.data(), *sy = store.screenY.data();
  std::uint8_t* off = store.offRange.data();
  int i = first;
  for (; i + 7 <= last; i += 8) {
    const __m256 x = _mm256_loadu_ps(vx + i), y = _mm256_loadu_ps(vy + i), z = _mm256_loadu_ps(vz + i);
    const __m256d xl = _mm256_cvtps_pd(_mm256_castps256_ps128(x)), xh = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    const __m256d yl = _mm256_cvtps_pd(_mm256_castps256_ps128(y)), yh = _mm256_cvtps_pd(_mm256_extractf128_ps(y, 1));
    const __m256d zl = _mm256_cvtps_pd(_mm256_castps256_ps128(z)), zh = _mm256_cvtps_pd(_mm256_extractf128_ps(z, 1));
    const __m128 rxl = _mm256_cvtpd_ps(rowOf(m11, m21, m31, xl, yl, zl)),
                 rxh = _mm256_cvtpd_ps(rowOf(m11, m21, m31, xh, yh, zh));
    const __m128 ryl = _mm256_cvtpd_ps(rowOf(m12, m22, m32, xl, yl, zl)),
                 ryh = _mm256_cvtpd_ps(rowOf(m12, m22, m32, xh, yh, zh));
    const __m128 rzl = _mm256_cvtpd_ps(rowOf(m13, m23, m33, xl, yl, zl)),
                 rzh = _mm256_cvtpd_ps(rowOf(m13, m23, m33, xh, yh, zh));
    _mm256_storeu_ps(rx + i, _mm256_set_m128(rxh, rxl));
    _mm256_storeu_ps(ry + i, _mm256_set_m128(ryh, ryl));
    _mm256_storeu_ps(rz + i, _mm256_set_m128(rzh, rzl));
    // Stored where they fit, the old value kept where not, as projectCoordinate leaves it.
    __m128i columnFits, rowFits;
    const __m128i columns = projectEight(rxl, rxh, cx, columnFits);
    const __m128i rows = projectEight(rzl, rzh, cy, rowFits);
    __m128i* columnPlace = reinterpret_cast<__m128i*>(sx + i);
    __m128i* rowPlace = reinterpret_cast<__m128i*>(sy + i);
    _mm_storeu_si128(columnPlace, _mm_blendv_epi8(_mm_loadu_si128(columnPlace), columns, columnFits));
    _mm_storeu_si128(rowPlace, _mm_blendv_epi8(_mm_loadu_si128(rowPlace), rows, rowFits));
    // 1 where either does not fit.
    const __m128i offLanes = _mm_andnot_si128(_mm_and_si128(columnFits, rowFits), _mm_set1_epi16(1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(off + i), _mm_packus_epi16(offLanes, offLanes));
  }
  return i;
}

}  // namespace
#endif

void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY) {
  // The vertices 1..nPoints (a count read as a float, so its whole part).
  transformVertices(store, render, centreX, centreY, 1, static_cast<int>(store.nPoints));
}

void transformVertices(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last) {
  const int count = last;
  int i = first;
#if VIEWER_AVX2
  if (simd::avx2Usable()) i = transformEights(store, render, centreX, centreY, i, count);
#endif
#if VIEWER_SSE2
  const double m11 = render.matrix(1, 1), m21 = render.matrix(2, 1), m31 = render.matrix(3, 1);
  const double m12 = render.matrix(1, 2), m22 = render.matrix(2, 2), m32 = render.matrix(3, 2);
  const double m13 = render.matrix(1, 3), m23 = render.matrix(2, 3), m33 = render.matrix(3, 3);
  // Four vertices at a time, two to a register of doubles, in the scalar code's order.
  const auto row = [](double a, double b, double c, __m128d x, __m128d y, __m128d z) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(a), x), _mm_mul_pd(_mm_set1_pd(b), y)),
                      _mm_mul_pd(_mm_set1_pd(c), z));
  };
  const auto low = [](__m128 v) { return _mm_cvtps_pd(v); };
  const auto high = [](__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); };
  const auto single = [](__m128d a, __m128d b) { return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)); };
  const __m128d cx = _mm_set1_pd(centreX), cy = _mm_set1_pd(centreY);
  for (; i + 3 <= count; i += 4) {
    const __m128 x = _mm_loadu_ps(&store.vertX[i]), y = _mm_loadu_ps(&store.vertY[i]);
    const __m128 z = _mm_loadu_ps(&store.vertZ[i]);
    const __m128 rx = single(row(m11, m21, m31, low(x), low(y), low(z)), row(m11, m21, m31, high(x), high(y), high(z)));
    const __m128 ry = single(row(m12, m22, m32, low(x), low(y), low(z)), row(m12, m22, m32, high(x), high(y), high(z)));
    const __m128 rz = single(row(m13, m23, m33, low(x), low(y), low(z)), row(m13, m23, m33, high(x), high(y), high(z)));
    _mm_storeu_ps(&store.rotX[i], rx);
    _mm_storeu_ps(&store.rotY[i], ry);
    _mm_storeu_ps(&store.rotZ[i], rz);
    const __m128i columnFits = storeCoordinates(&store.screenX[i], _mm_add_pd(low(rx), cx), _mm_add_pd(high(rx), cx));
    const __m128i rowFits = storeCoordinates(&store.screenY[i], _mm_add_pd(low(rz), cy), _mm_add_pd(high(rz), cy));
    // 1 where either does not fit.
    const __m128i off = _mm_andnot_si128(_mm_and_si128(columnFits, rowFits), _mm_set1_epi16(1));
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(off, off));
    std::memcpy(&store.offRange[i], &bytes, 4);
  }
#endif
  transformRange(store, render, centreX, centreY, i, count);
}

void transformVerticesPlain(MeshStore& store, const RenderState& render, float centreX, float centreY) {
  transformRange(store, render, centreX, centreY, 1, static_cast<int>(store.nPoints));
}

}  // namespace sv
