// The tuned kernels, written once over the lane type: this file is compiled once for each width,
// with its instruction set's flags and VIEWER_LANE_WIDTH, VIEWER_LANE_TARGET and VIEWER_LANE_KERNELS
// naming the width, its namespace and its table (the baseline, 4 lanes, when none are given). Each
// does what its plain twin does, lane by lane, in the same precision and order.
// Lanes twice as wide as the registers (double lanes beside single ones) pass only through
// functions that are always inlined, so the ABI GCC warns of is never used.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#ifndef VIEWER_LANE_WIDTH
#define VIEWER_LANE_WIDTH 4
#define VIEWER_LANE_TARGET lanes4
#define VIEWER_LANE_KERNELS laneKernels4
#endif

#include "render/lane_kernels.h"

#include <algorithm>
#include <array>
#include <bit>

#include "render/corner_order.h"
#include "render/face_lanes.h"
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
// fit mask. The whole numbers are tested in single precision, which holds every one that fits
// exactly and moves none across the ends (compilers split comparisons of double lanes wider than a
// register into one per lane).
[[gnu::always_inline]] inline VI project(VF rotated, float centre, std::int16_t* out) {
  const VF rounded = ConvertTo(df, Round<N>(Add(ConvertTo(dd, rotated), Set(dd, static_cast<double>(centre)))));
  const VI fits = And(Ge(rounded, Set(df, -32768.0f)), Ge(Set(df, 32767.0f), rounded));
  const VI whole = ConvertTo(di, IfThenElseZero(fits, rounded));
  StoreU(IfThenElse(ConvertTo(d16, fits), ConvertTo(d16, whole), LoadU(d16, out)), d16, out);
  return fits;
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

// For each set of up to eight lanes, the numbers of those set, in order, one to a 16-bit lane.
constexpr int seenGroup = N < 8 ? N : 8;
constexpr Simd<std::int16_t, seenGroup> dg;
constexpr auto seenLanes = [] {
  std::array<std::array<std::int16_t, seenGroup>, 1 << seenGroup> numbers{};
  for (unsigned bits = 0; bits < numbers.size(); ++bits) {
    for (int lane = 0, n = 0; lane < seenGroup; ++lane) {
      if (bits >> lane & 1) numbers[bits][n++] = static_cast<std::int16_t>(lane);
    }
  }
  return numbers;
}();
constexpr auto seenCounts = [] {
  std::array<std::uint8_t, 1 << seenGroup> counts{};
  for (unsigned bits = 0; bits < counts.size(); ++bits) counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
  return counts;
}();

int shadeFaces(MeshStore& store, const FaceLight& light, float maxShade, int first, int last, std::int16_t* seenFaces,
               int& seenCount) {
  const float* normalX = &store.normal(0, 1);
  const float* normalY = &store.normal(0, 2);
  const float* normalZ = &store.normal(0, 3);
  float* shades = store.faceShade.data();
  int count = seenCount;
  int f = first;
  for (; f + N - 1 <= last; f += N) {
    const VF x = LoadU(df, normalX + f), y = LoadU(df, normalY + f), z = LoadU(df, normalZ + f);
    VF a, b;
    light::terms(light, ConvertTo(dd, x), ConvertTo(dd, y), ConvertTo(dd, z), a, b);
    StoreU(light::shade<VF, VD>(a, b, maxShade), df, shades + f);
    // Listed without a branch: the faces seen in each group of up to eight lanes looked up and
    // written at once, at most as far on as the group's last face.
    const unsigned seen = BitsFromMask(light::seen(b));
    for (int group = 0; group < N; group += seenGroup) {
      const unsigned bits = seen >> group & ((1u << seenGroup) - 1);
      const auto numbers = Add(LoadU(dg, seenLanes[bits].data()), Set(dg, static_cast<std::int16_t>(f + group)));
      StoreU(numbers, dg, seenFaces + count);
      count += seenCounts[bits];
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
    const VD sum = Generate(dd, [&](int lane) {
      const std::int16_t* c = corners + list[k + lane] * polyVertSlots;
      return static_cast<double>(depth[c[1]]) + depth[c[2]] + depth[c[3]];
    });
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
  const auto step = [&](int at) {
    VF sum = Zero(df);
    for (int j = 0; j < group.faces; ++j) sum = Add(GatherIndex(df, shades, faces + j * length + at), sum);
    const VF mean = group.faces > 0 ? ConvertTo(df, Div(ConvertTo(dd, sum), count)) : Zero(df);
    ScatterIndex(mean, df, vertexShades, order.vertex.data() + at);
  };
  const int start = p;
  for (; p + N <= end; p += N) step(p);
  // The few left over by one more step ending at end, over some done already: they get the same
  // value again, and nothing outside start..end-1 is written.
  if (p < end && end - start >= N) {
    step(end - N);
    p = end;
  }
  return p;
}

// Lanes of 0 become 1 (that edge or span is never used; its lane only must not divide by 0).
[[gnu::always_inline]] inline VI nonZero(VI v) { return Or(v, And(Eq(v, Zero(di)), Set(di, 1))); }
// (double(to) - from) / den in double, as single precision: an edge's or a span's step.
[[gnu::always_inline]] inline VF shadeStep(VF from, VF to, VI den) {
  return ConvertTo(df, Div(Sub(ConvertTo(dd, to), ConvertTo(dd, from)), ConvertTo(dd, den)));
}
[[gnu::always_inline]] inline VF columnStep(VI from, VI to, VI den) {
  // The difference exact in 32 bits, as the scalar one in double is. (The division stays in double
  // as every division of the formulas does, although one in single precision would round alike.)
  return ConvertTo(df, Div(ConvertTo(dd, Sub(to, from)), ConvertTo(dd, den)));
}
// Held to 16 bits, as the row table holds a column and a pixel its value.
[[gnu::always_inline]] inline VI to16(VI v) { return Max(Min(v, Set(di, 32767)), Set(di, -32768)); }

// The spans of the faces of slots base..base+N-1: the roles, the divisions in double and the
// additions in single precision of the edge walker, lane by lane.
void setUpFaces(FaceSetUp& in, int base) {
  const VI r1 = LoadU(di, in.r[0] + base), r2 = LoadU(di, in.r[1] + base), r3 = LoadU(di, in.r[2] + base);
  const VI x1 = LoadU(di, in.x[0] + base), x2 = LoadU(di, in.x[1] + base), x3 = LoadU(di, in.x[2] + base);
  const VF s1 = LoadU(df, in.s[0] + base), s2 = LoadU(df, in.s[1] + base), s3 = LoadU(df, in.s[2] + base);
  const auto order = cornerOrder(r1, r2, r3);
  VI topRow, midRow, bottomRow, topX, midX, bottomX;
  VF topS, midS, bottomS;
  order.arrange(r1, r2, r3, topRow, midRow, bottomRow);
  order.arrange(x1, x2, x3, topX, midX, bottomX);
  order.arrange(s1, s2, s3, topS, midS, bottomS);

  const VI inside =
      And(Gt(ConvertTo(df, topRow), Set(df, in.acceptTop)), Lt(ConvertTo(df, bottomRow), Set(df, in.acceptBottom)));
  const VI drawn = AndNot(Or(Eq(topRow, bottomRow), Gt(LoadU(di, in.off + base), Zero(di))), inside);
  if (AllFalse(drawn)) {
    StoreU(Zero(di), di, in.rowBits + base);
    return;
  }

  // Top to middle, middle to bottom, top to bottom; an edge on one row is never walked.
  const VI upperRows = nonZero(Sub(midRow, topRow));
  const VI lowerRows = nonZero(Sub(bottomRow, midRow));
  const VI wholeRows = nonZero(Sub(bottomRow, topRow));
  const VF upperXStep = columnStep(topX, midX, upperRows), upperSStep = shadeStep(topS, midS, upperRows);
  const VF lowerXStep = columnStep(midX, bottomX, lowerRows), lowerSStep = shadeStep(midS, bottomS, lowerRows);
  const VF longXStep = columnStep(topX, bottomX, wholeRows), longSStep = shadeStep(topS, bottomS, wholeRows);

  VF upperX = ConvertTo(df, topX), upperS = topS;
  VF lowerX = ConvertTo(df, midX), lowerS = midS;
  VF longX = upperX, longS = topS;
  // A face whose top is one corner has nothing on its top row (both edges start at that corner):
  // its lane starts a row down, its edges stepped there as the walk steps them.
  const VI pointedTop = Lt(topRow, midRow);
  upperX = IfThenElse(pointedTop, Add(upperX, upperXStep), upperX);
  upperS = IfThenElse(pointedTop, Add(upperS, upperSStep), upperS);
  longX = IfThenElse(pointedTop, Add(longX, longXStep), longX);
  longS = IfThenElse(pointedTop, Add(longS, longSStep), longS);
  VI y = IfThenElse(pointedTop, Add(topRow, Set(di, 1)), topRow), lower;
  StoreU(y, di, in.top + base);
  const VI flatBottom = Eq(bottomRow, midRow);
  const VI beforeMiddle = Sub(midRow, Set(di, 1));
  const VI lastRow = Min(bottomRow, Set(di, in.band.last));
  const VI firstRow = Set(di, in.band.first - 1);
  VI bits = Zero(di);
  // Row k of every lane; the edges have stepped down to it.
  const auto row = [&](int k) __attribute__((always_inline)) {
    // From the middle row on the second edge gives the short side, unless the bottom is flat.
    lower = AndNot(flatBottom, Gt(y, beforeMiddle));
    const VF shortX = IfThenElse(lower, lowerX, upperX), shortS = IfThenElse(lower, lowerS, upperS);
    // The corners' columns are 16-bit, and an edge takes at most faceLaneRows steps of at most
    // 2^16 columns: far inside 2^22.
    const VI xA = to16(FloorToSmallInt<N>(shortX));
    const VI xB = FloorToSmallInt<N>(longX);
    const VI aLeft = Gt(xB, xA);
    const VI width = Sub(xB, xA);
    const VI kept = AndNot(Eq(width, Zero(di)), And(drawn, AndNot(Gt(y, lastRow), Gt(y, firstRow))));
    const VI spanLeft = IfThenElse(aLeft, xA, xB), spanRight = IfThenElse(aLeft, xB, xA);
    const VF spanStart = IfThenElse(aLeft, shortS, longS);
    const VF spanStep = shadeStep(shortS, longS, nonZero(width));
    StoreU(spanLeft, di, in.left[k] + base);
    StoreU(spanRight, di, in.right[k] + base);
    StoreU(spanStart, df, in.start[k] + base);
    StoreU(spanStep, df, in.step[k] + base);
    bits = Or(bits, And(kept, Set(di, 1 << k)));
  };
  // Down to the last row a face drawn has in the band (a face of the batch has fewer than
  // faceLaneRows rows below its top).
  alignas(64) std::int32_t rowsLeft[N];
  StoreU(IfThenElseZero(drawn, Sub(lastRow, y)), di, rowsLeft);
  const int rows = std::min(*std::max_element(rowsLeft, rowsLeft + N), faceLaneRows - 1);
  // The edges step down to a row just before it, and not after the row above: a step first
  // needed in the next pass of the loop is worked out again in every pass by WebAssembly engines.
  row(0);
  for (int k = 1; k <= rows; ++k) {
    upperX = Add(upperX, upperXStep);
    upperS = Add(upperS, upperSStep);
    lowerX = IfThenElse(lower, Add(lowerX, lowerXStep), lowerX);
    lowerS = IfThenElse(lower, Add(lowerS, lowerSStep), lowerS);
    longX = Add(longX, longXStep);
    longS = Add(longS, longSStep);
    y = Add(y, Set(di, 1));
    row(k);
  }
  StoreU(bits, di, in.rowBits + base);
}

}  // namespace
}  // namespace VIEWER_LANE_TARGET
}  // namespace sv::lanes

namespace sv {
extern const LaneKernels VIEWER_LANE_KERNELS;
const LaneKernels VIEWER_LANE_KERNELS = {
    lanes::N, lanes::transform, lanes::shadeFaces, lanes::keyFaces, lanes::averageShades, lanes::setUpFaces,
};
}  // namespace sv
