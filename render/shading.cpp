// Face shading, back-face culling and vertex shades.
#include "render/shading.h"

#include <algorithm>
#include <array>
#include <bit>

#include "render/simd.h"

namespace sv {

namespace {

// Lists face f with the mean rotated depth of its corners as its key.
inline void listFace(MeshStore& store, int f) {
  const int k = ++store.visibleCount;
  store.drawList[k] = static_cast<std::int16_t>(f);
  const double sum = static_cast<double>(store.rotY[store.corner(f, 1)]) + store.rotY[store.corner(f, 2)] +
                     store.rotY[store.corner(f, 3)];
  store.depthKey[k] = static_cast<float>(sum / 3);
}

// The light's weights on the normal's components: only n'x + n'z and n'y of the rotated normal
// are needed, the light being (1, 1, 1).
struct LightWeights {
  double ax, ay, az, bx, by, bz;
  explicit LightWeights(const RenderState& render)
      : ax(static_cast<double>(render.matrix(1, 1)) + render.matrix(1, 3)),
        ay(static_cast<double>(render.matrix(2, 1)) + render.matrix(2, 3)),
        az(static_cast<double>(render.matrix(3, 1)) + render.matrix(3, 3)),
        bx(render.matrix(1, 2)),
        by(render.matrix(2, 2)),
        bz(render.matrix(3, 2)) {}
};

// Face f's shade into faceShade; true when it faces the viewer.
inline bool shadeFace(MeshStore& store, const LightWeights& w, float maxShade, int f) {
  const double nx = store.normal(f, 1), ny = store.normal(f, 2), nz = store.normal(f, 3);
  const float a = static_cast<float>(w.ax * nx + w.ay * ny + w.az * nz);
  const float b = static_cast<float>(w.bx * nx + w.by * ny + w.bz * nz);
  float shade = static_cast<float>((static_cast<double>(a) + b) * maxShade);
  if (shade > maxShade) shade = maxShade;
  if (shade < 0.0f) shade = 0.0f;
  store.faceShade[f] = shade;
  return b >= 0.0f;
}

// Faces first..last, one at a time.
void shadeRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last) {
  const LightWeights weights(render);
  for (int f = first; f <= last; ++f) {
    if (shadeFace(store, weights, maxShade, f)) listFace(store, f);
  }
}

}  // namespace

#if VIEWER_AVX2
namespace {

// For each set of eight seen flags, the byte shuffle that moves the seen ones of eight 16-bit
// face numbers to the front, in order.
constexpr std::array<std::array<std::uint8_t, 16>, 256> packSeen = [] {
  std::array<std::array<std::uint8_t, 16>, 256> table{};
  for (int seen = 0; seen < 256; ++seen) {
    int next = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if ((seen >> lane & 1) == 0) continue;
      table[seen][next++] = static_cast<std::uint8_t>(2 * lane);
      table[seen][next++] = static_cast<std::uint8_t>(2 * lane + 1);
    }
    while (next < 16) table[seen][next++] = 0x80;
  }
  return table;
}();

// Four faces' normals (each 0, x, y, z) as x, y and z of the four in doubles.
VIEWER_AVX2_TARGET inline void loadNormals(const float* normals, __m256d& nx, __m256d& ny, __m256d& nz) {
  __m128 n0 = _mm_loadu_ps(normals), n1 = _mm_loadu_ps(normals + 4);
  __m128 n2 = _mm_loadu_ps(normals + 8), n3 = _mm_loadu_ps(normals + 12);
  _MM_TRANSPOSE4_PS(n0, n1, n2, n3);
  nx = _mm256_cvtps_pd(n1);
  ny = _mm256_cvtps_pd(n2);
  nz = _mm256_cvtps_pd(n3);
}

VIEWER_AVX2_TARGET inline __m128 dotOf(__m256d x, __m256d y, __m256d z, __m256d nx, __m256d ny, __m256d nz) {
  return _mm256_cvtpd_ps(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, nx), _mm256_mul_pd(y, ny)), _mm256_mul_pd(z, nz)));
}

// Eight faces a step, four to a register of doubles, in the scalar code's order; the seen ones'
// numbers moved to the front of eight 16-bit lanes and written at once (so nothing past the place of
// the step's last face). Returns the first face left for the narrower loops.
VIEWER_AVX2_TARGET int shadeEights(MeshStore& store, const LightWeights& w, float maxShade, int first, int last,
                                   std::int16_t* seenFaces, int& seenCount) {
  const __m256d ax = _mm256_set1_pd(w.ax), ay = _mm256_set1_pd(w.ay), az = _mm256_set1_pd(w.az);
  const __m256d bx = _mm256_set1_pd(w.bx), by = _mm256_set1_pd(w.by), bz = _mm256_set1_pd(w.bz);
  const __m256d max = _mm256_set1_pd(maxShade);
  const __m256 maxSingle = _mm256_set1_ps(maxShade), zero = _mm256_setzero_ps();
  const float* normals = store.faceNormal.data();
  float* shades = store.faceShade.data();
  const auto shadeFour = [&](int f, __m128& b) VIEWER_AVX2_TARGET {
    __m256d nx, ny, nz;
    loadNormals(normals + f * normalComponents, nx, ny, nz);
    const __m128 a = dotOf(ax, ay, az, nx, ny, nz);
    b = dotOf(bx, by, bz, nx, ny, nz);
    return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_add_pd(_mm256_cvtps_pd(a), _mm256_cvtps_pd(b)), max));
  };
  int f = first;
  int count = seenCount;
  for (; f + 7 <= last; f += 8) {
    __m128 bLow, bHigh;
    const __m128 low = shadeFour(f, bLow);
    const __m128 high = shadeFour(f + 4, bHigh);
    __m256 shade = _mm256_set_m128(high, low);
    // Held at maxShade above and at 0 below (a -0 or NaN stays as it is, as the comparisons leave it).
    shade = _mm256_blendv_ps(shade, maxSingle, _mm256_cmp_ps(shade, maxSingle, _CMP_GT_OQ));
    shade = _mm256_andnot_ps(_mm256_cmp_ps(shade, zero, _CMP_LT_OQ), shade);
    _mm256_storeu_ps(shades + f, shade);
    const int seen = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_set_m128(bHigh, bLow), zero, _CMP_GE_OQ));
    const __m128i faces = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(f)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const __m128i shuffle = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packSeen[seen].data()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(seenFaces + count), _mm_shuffle_epi8(faces, shuffle));
    count += std::popcount(static_cast<unsigned>(seen));
  }
  seenCount = count;
  return f;
}

}  // namespace
#endif

int shadeFaceRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last,
                   std::int16_t* seenFaces) {
  const LightWeights w(render);
  int seenCount = 0;
  int f = first;
  // Listed without a branch: each face is written to the next place, which it keeps when seen
  // (so nothing is written past the place of the range's last face).
  const auto list = [&](int face, bool seen) {
    seenFaces[seenCount] = static_cast<std::int16_t>(face);
    seenCount += seen ? 1 : 0;
  };
#if VIEWER_AVX2
  if (simd::avx2Usable()) f = shadeEights(store, w, maxShade, f, last, seenFaces, seenCount);
#endif
#if VIEWER_SSE2
  // Two faces at a time, one to each double of a register, in the scalar code's order.
  const __m128d max = _mm_set1_pd(maxShade);
  const __m128 maxSingle = _mm_set1_ps(maxShade), zero = _mm_setzero_ps();
  for (; f + 1 <= last; f += 2) {
    const __m128 one = _mm_loadu_ps(&store.faceNormal[f * normalComponents]);  // 0, x, y, z
    const __m128 two = _mm_loadu_ps(&store.faceNormal[(f + 1) * normalComponents]);
    const __m128 lows = _mm_unpacklo_ps(one, two), highs = _mm_unpackhi_ps(one, two);
    const __m128d nx = _mm_cvtps_pd(_mm_movehl_ps(lows, lows)), ny = _mm_cvtps_pd(highs);
    const __m128d nz = _mm_cvtps_pd(_mm_movehl_ps(highs, highs));
    const auto dot = [&](double x, double y, double z) {
      return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(x), nx), _mm_mul_pd(_mm_set1_pd(y), ny)),
                        _mm_mul_pd(_mm_set1_pd(z), nz));
    };
    const __m128 a = _mm_cvtpd_ps(dot(w.ax, w.ay, w.az)), b = _mm_cvtpd_ps(dot(w.bx, w.by, w.bz));
    __m128 shade = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), max));
    // Held at maxShade above and at 0 below (a -0 or NaN stays as it is, as the comparisons leave it).
    const __m128 above = _mm_cmpgt_ps(shade, maxSingle);
    shade = _mm_or_ps(_mm_and_ps(above, maxSingle), _mm_andnot_ps(above, shade));
    shade = _mm_andnot_ps(_mm_cmplt_ps(shade, zero), shade);
    _mm_storel_pi(reinterpret_cast<__m64*>(&store.faceShade[f]), shade);
    const int seen = _mm_movemask_ps(_mm_cmpge_ps(b, zero));
    list(f, seen & 1);
    list(f + 1, seen & 2);
  }
#endif
  for (; f <= last; ++f) list(f, shadeFace(store, w, maxShade, f));
  return seenCount;
}

void keyListedFaces(MeshStore& store, int first, int last) {
  const auto sum = [&](int position) {
    const int face = store.drawList[position];
    return static_cast<double>(store.rotY[store.corner(face, 1)]) + store.rotY[store.corner(face, 2)] +
           store.rotY[store.corner(face, 3)];
  };
  int k = first;
#if VIEWER_SSE2
  // Two divisions to a register.
  for (; k + 1 <= last; k += 2) {
    const __m128d keys = _mm_div_pd(_mm_setr_pd(sum(k), sum(k + 1)), _mm_set1_pd(3.0));
    _mm_storel_pi(reinterpret_cast<__m64*>(&store.depthKey[k]), _mm_cvtpd_ps(keys));
  }
#endif
  for (; k <= last; ++k) store.depthKey[k] = static_cast<float>(sum(k) / 3);
}

void shadeFaces(MeshStore& store, const RenderState& render, float maxShade) {
  // The faces 1..nPolys (a count read as a float, so its whole part).
  const int count = static_cast<int>(store.nPolys);
  const int before = store.visibleCount;
  const int seen = shadeFaceRange(store, render, maxShade, 1, count, &store.drawList[before + 1]);
  keyListedFaces(store, before + 1, before + seen);
  store.visibleCount = static_cast<std::int16_t>(before + seen);
}

void shadeFacesPlain(MeshStore& store, const RenderState& render, float maxShade) {
  shadeRange(store, render, maxShade, 1, static_cast<int>(store.nPolys));
}

void averageVertexShades(MeshStore& store) { averageVertexShades(store, 1, static_cast<int>(store.nPoints)); }

namespace {

// The mean shade of vertex v's faces, added in the table's order.
inline float meanShade(const MeshStore& store, int v) {
  const int n = store.vertFace(v, faceCountSlot);
  float sum = 0.0f;
  for (int j = 1; j <= n; ++j) sum = store.faceShade[store.vertFace(v, j)] + sum;
  return n > 0 ? static_cast<float>(static_cast<double>(sum) / n) : 0.0f;
}

#if VIEWER_AVX2
// Eight vertices of one group at a time from position p on, while eight are left before end; the
// same additions in the same order, lane by lane, and the division in double. Returns the first
// position left.
VIEWER_AVX2_TARGET int averageEights(MeshStore& store, const VertexShadeOrder& order,
                                     const VertexShadeOrder::Group& group, int p, int end) {
  const int length = group.end - group.first;
  const std::int32_t* faces = order.face.data() + group.table - group.first;
  const float* shades = store.faceShade.data();
  const __m256d count = _mm256_set1_pd(group.faces);
  for (; p + 8 <= end; p += 8) {
    __m256 sum = _mm256_setzero_ps();
    for (int j = 0; j < group.faces; ++j) {
      const std::int32_t* face = faces + j * length + p;
      const __m128 a = _mm_setr_ps(shades[face[0]], shades[face[1]], shades[face[2]], shades[face[3]]);
      const __m128 b = _mm_setr_ps(shades[face[4]], shades[face[5]], shades[face[6]], shades[face[7]]);
      sum = _mm256_add_ps(_mm256_set_m128(b, a), sum);
    }
    __m256 mean = _mm256_setzero_ps();
    if (group.faces > 0) {
      const __m128 low = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sum)), count));
      const __m128 high = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)), count));
      mean = _mm256_set_m128(high, low);
    }
    // Each to its vertex, straight from the register (through memory the loads would wait on the
    // wide store).
    const std::int32_t* vertex = order.vertex.data() + p;
    const __m128 low = _mm256_castps256_ps128(mean), high = _mm256_extractf128_ps(mean, 1);
    _mm_store_ss(&store.vertShade[vertex[0]], low);
    _mm_store_ss(&store.vertShade[vertex[1]], _mm_shuffle_ps(low, low, 1));
    _mm_store_ss(&store.vertShade[vertex[2]], _mm_shuffle_ps(low, low, 2));
    _mm_store_ss(&store.vertShade[vertex[3]], _mm_shuffle_ps(low, low, 3));
    _mm_store_ss(&store.vertShade[vertex[4]], high);
    _mm_store_ss(&store.vertShade[vertex[5]], _mm_shuffle_ps(high, high, 1));
    _mm_store_ss(&store.vertShade[vertex[6]], _mm_shuffle_ps(high, high, 2));
    _mm_store_ss(&store.vertShade[vertex[7]], _mm_shuffle_ps(high, high, 3));
  }
  return p;
}
#endif

}  // namespace

void averageVertexShades(MeshStore& store, int first, int last) {
  for (int v = first; v <= last; ++v) store.vertShade[v] = meanShade(store, v);
}

void buildVertexShadeOrder(const MeshStore& store, VertexShadeOrder& order) {
  const int points = static_cast<int>(store.nPoints);
  int counted[maxFacesPerVertex + 1] = {};
  for (int v = 1; v <= points; ++v) ++counted[store.vertFace(v, faceCountSlot)];
  order.vertex.assign(static_cast<std::size_t>(points), 0);
  order.groups.clear();
  int position = 0, table = 0;
  for (int n = 0; n <= maxFacesPerVertex; ++n) {
    if (counted[n] > 0) order.groups.push_back({position, position + counted[n], n, table});
    position += counted[n];
    table += n * counted[n];
  }
  order.face.assign(static_cast<std::size_t>(table), 0);
  int next[maxFacesPerVertex + 1] = {}, groupOf[maxFacesPerVertex + 1] = {};
  for (std::size_t g = 0; g < order.groups.size(); ++g) {
    next[order.groups[g].faces] = order.groups[g].first;
    groupOf[order.groups[g].faces] = static_cast<int>(g);
  }
  for (int v = 1; v <= points; ++v) {
    const int n = store.vertFace(v, faceCountSlot);
    const int p = next[n]++;
    order.vertex[static_cast<std::size_t>(p)] = v;
    const VertexShadeOrder::Group& group = order.groups[static_cast<std::size_t>(groupOf[n])];
    const int length = group.end - group.first;
    for (int j = 0; j < n; ++j) {
      order.face[static_cast<std::size_t>(group.table + j * length + p - group.first)] = store.vertFace(v, j + 1);
    }
  }
}

void averageVertexShades(MeshStore& store, const VertexShadeOrder& order, int first, int last) {
  for (const VertexShadeOrder::Group& group : order.groups) {
    const int end = std::min(group.end, last + 1);
    int p = std::max(group.first, first);
    if (p >= end) continue;
#if VIEWER_AVX2
    if (simd::avx2Usable()) p = averageEights(store, order, group, p, end);
#endif
    for (; p < end; ++p) {
      const int v = order.vertex[static_cast<std::size_t>(p)];
      store.vertShade[v] = meanShade(store, v);
    }
  }
}

}  // namespace sv
