// The tuned kernels, written once over the lane type: this file is compiled once for each width,
// with its instruction set's flags and VIEWER_LANE_WIDTH, VIEWER_LANE_TARGET and VIEWER_LANE_KERNELS
// naming the width, its namespace and its table (the baseline, 4 lanes, when none are given). Each
// does what its plain twin does, lane by lane, in the same precision and order.
#ifndef VIEWER_LANE_WIDTH
#define VIEWER_LANE_WIDTH 4
#define VIEWER_LANE_TARGET lanes4
#define VIEWER_LANE_KERNELS laneKernels4
#endif

// Lanes twice as wide as the registers (double lanes beside single ones) pass through no call
// this file does not inline, so the ABI GCC warns of is never used.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "render/lane_kernels.h"

#include "render/lanes.h"

namespace sv::lanes {
inline namespace VIEWER_LANE_TARGET {
namespace {

constexpr int N = VIEWER_LANE_WIDTH;
constexpr Simd<float, N> df;
constexpr Simd<double, N> dd;
constexpr Simd<std::int32_t, N> di;
constexpr Simd<std::int16_t, N> d16;
constexpr Simd<std::uint8_t, N> d8;
using VF = Vec<decltype(df)>;
using VD = Vec<decltype(dd)>;
using VI = Vec<decltype(di)>;

// Rotated coordinates plus the centre, in double, rounded as nearbyint rounds, stored in 16 bits
// where they fit and the old value kept where not (as the plain projection leaves it); returns the
// fit mask.
inline VI project(VF rotated, float centre, std::int16_t* out) {
  const VD rounded = Round<N>(Add(ConvertTo(dd, rotated), Set(dd, static_cast<double>(centre))));
  const auto fits = And(Ge(rounded, Set(dd, -32768.0)), Ge(Set(dd, 32767.0), rounded));
  const VI whole = ConvertTo(di, IfThenElseZero(fits, rounded));
  const VI fits32 = MaskFor<float>(fits);
  StoreU(IfThenElse(ConvertTo(d16, fits32), ConvertTo(d16, whole), LoadU(d16, out)), d16, out);
  return fits32;
}

int transform(MeshStore& store, const RenderState& render, float centreX, float centreY, int first, int last) {
  const double m11 = render.matrix(1, 1), m21 = render.matrix(2, 1), m31 = render.matrix(3, 1);
  const double m12 = render.matrix(1, 2), m22 = render.matrix(2, 2), m32 = render.matrix(3, 2);
  const double m13 = render.matrix(1, 3), m23 = render.matrix(2, 3), m33 = render.matrix(3, 3);
  // Pointers taken once: the byte stores below could otherwise be the vectors' own pointers.
  const float *vx = store.vertX.data(), *vy = store.vertY.data(), *vz = store.vertZ.data();
  float *rx = store.rotX.data(), *ry = store.rotY.data(), *rz = store.rotZ.data();
  std::int16_t *sx = store.screenX.data(), *sy = store.screenY.data();
  std::uint8_t* off = store.offRange.data();
  int i = first;
  for (; i + N - 1 <= last; i += N) {
    const VD x = ConvertTo(dd, LoadU(df, vx + i)), y = ConvertTo(dd, LoadU(df, vy + i));
    const VD z = ConvertTo(dd, LoadU(df, vz + i));
    const VF rotX = ConvertTo(df, m11 * x + m21 * y + m31 * z);
    const VF rotY = ConvertTo(df, m12 * x + m22 * y + m32 * z);
    const VF rotZ = ConvertTo(df, m13 * x + m23 * y + m33 * z);
    StoreU(rotX, df, rx + i);
    StoreU(rotY, df, ry + i);
    StoreU(rotZ, df, rz + i);
    // Far zoom can push a vertex past what a 16-bit column holds: its faces sit this frame out.
    const VI columnFits = project(rotX, centreX, sx + i);
    const VI rowFits = project(rotZ, centreY, sy + i);
    StoreU(ConvertTo(d8, AndNot(And(columnFits, rowFits), Set(di, 1))), d8, off + i);
  }
  return i;
}

int shadeFaces(MeshStore& store, const FaceLight& light, float maxShade, int first, int last, std::int16_t* seenFaces,
               int& seenCount) {
  const float* normals = store.faceNormal.data();
  float* shades = store.faceShade.data();
  int count = seenCount;
  int f = first;
  for (; f + N - 1 <= last; f += N) {
    VF x, y, z;
    for (int lane = 0; lane < N; ++lane) {
      const float* n = normals + (f + lane) * normalComponents;
      x[lane] = n[1], y[lane] = n[2], z[lane] = n[3];
    }
    VF a, b;
    light::terms(light, ConvertTo(dd, x), ConvertTo(dd, y), ConvertTo(dd, z), a, b);
    StoreU(light::shade<VF, VD>(a, b, maxShade), df, shades + f);
    // Listed without a branch: each face is written to the next place, which it keeps when seen.
    const unsigned seen = BitsFromMask(light::seen(b));
    for (int lane = 0; lane < N; ++lane) {
      seenFaces[count] = static_cast<std::int16_t>(f + lane);
      count += static_cast<int>(seen >> lane & 1);
    }
  }
  seenCount = count;
  return f;
}

int keyFaces(MeshStore& store, int first, int last) {
  const std::int16_t* list = store.drawList.data();
  const std::int16_t* corners = store.polyVert.data();
  const float* depth = store.rotY.data();
  int k = first;
  for (; k + N - 1 <= last; k += N) {
    VD sum;
    for (int lane = 0; lane < N; ++lane) {
      const std::int16_t* c = corners + list[k + lane] * polyVertSlots;
      sum[lane] = static_cast<double>(depth[c[1]]) + depth[c[2]] + depth[c[3]];
    }
    StoreU(ConvertTo(df, Div(sum, Set(dd, 3.0))), df, store.depthKey.data() + k);
  }
  return k;
}

int averageShades(MeshStore& store, const VertexShadeOrder& order, const VertexShadeOrder::Group& group, int p,
                  int end) {
  const int length = group.end - group.first;
  const std::int32_t* faces = order.face.data() + group.table - group.first;
  const float* shades = store.faceShade.data();
  float* vertexShades = store.vertShade.data();
  const VD count = Set(dd, group.faces);
  for (; p + N <= end; p += N) {
    VF sum = Zero(df);
    for (int j = 0; j < group.faces; ++j) {
      const std::int32_t* face = faces + j * length + p;
      VF shade;
      for (int lane = 0; lane < N; ++lane) shade[lane] = shades[face[lane]];
      sum = Add(shade, sum);
    }
    const VF mean = group.faces > 0 ? ConvertTo(df, Div(ConvertTo(dd, sum), count)) : Zero(df);
    const std::int32_t* vertex = order.vertex.data() + p;
    for (int lane = 0; lane < N; ++lane) vertexShades[vertex[lane]] = mean[lane];
  }
  return p;
}

}  // namespace
}  // namespace VIEWER_LANE_TARGET
}  // namespace sv::lanes

namespace sv {
extern const LaneKernels VIEWER_LANE_KERNELS;
const LaneKernels VIEWER_LANE_KERNELS = {
    lanes::N, lanes::transform, lanes::shadeFaces, lanes::keyFaces, lanes::averageShades,
};
}  // namespace sv
