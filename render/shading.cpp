// Face shading, back-face culling and vertex shades.
#include "render/shading.h"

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

void averageVertexShades(MeshStore& store, int first, int last) {
  for (int v = first; v <= last; ++v) {
    const int n = store.vertFace(v, faceCountSlot);
    float sum = 0.0f;
    for (int j = 1; j <= n; ++j) sum = store.faceShade[store.vertFace(v, j)] + sum;
    store.vertShade[v] = n > 0 ? static_cast<float>(static_cast<double>(sum) / n) : 0.0f;
  }
}

}  // namespace sv
