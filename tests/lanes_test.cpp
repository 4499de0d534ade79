// The lane type's own operations where they could differ from the scalar code's (rounding, floors,
// masks), and the one choice of width.
#include "render/lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "render/lane_kernels.h"

namespace {

using namespace sv::lanes;
constexpr Simd<float, 4> df;
constexpr Simd<double, 4> dd;

TEST(Lanes, RoundGoesToTheNearestEvenAsNearbyint) {
  const double values[] = {
      0.5,  1.5, 2.5,  -0.5, -1.5, -2.5, 32767.5, -32768.5, 0.49999999999999994, 1e15 + 0.5, 2251799813685247.5,
      -0.0, 3.0, -7.25};
  for (std::size_t i = 0; i < std::size(values); i += 4) {
    Vec<decltype(dd)> v{};
    for (std::size_t lane = 0; lane < 4; ++lane) v[lane] = values[std::min(i + lane, std::size(values) - 1)];
    const auto rounded = Round<4>(v);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(rounded[lane], std::nearbyint(v[lane])) << v[lane];
  }
}

TEST(Lanes, FloorToIntIsTheFloor) {
  const float values[] = {-0.5f, -1.0f, 1.99f, -0.0f, 0.0f, -1e-30f, 32767.9f, -32768.1f, 1e9f, -1e9f, 7.0f, -7.5f};
  for (std::size_t i = 0; i < std::size(values); i += 4) {
    const auto floors = FloorToInt<4>(LoadU(df, values + i));
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(floors[lane], static_cast<int>(std::floor(values[i + lane]))) << values[i + lane];
    }
  }
}

// WebAssembly takes the floor of columns and shades its own way, exact only up to 2^22: at the ends
// of that range, beside whole numbers on both sides, at zeros and values too small to be whole.
TEST(Lanes, FloorToSmallIntIsTheFloorUpTo2To22) {
  const float values[] = {-0.5f,       -1.0f,       1.99f,        -0.0f,       0.0f,         -1e-30f,
                          1e-30f,      32767.9f,    -32768.1f,    4194304.0f,  -4194304.0f,  4194303.5f,
                          -4194303.5f, 2097151.75f, -2097151.75f, 0.99999994f, -0.99999994f, 7.0f,
                          -7.5f,       491520.4f,   -491520.4f,   1e6f,        -1.3e6f,      255.5f};
  static_assert(std::size(values) % 4 == 0);
  for (std::size_t i = 0; i < std::size(values); i += 4) {
    const auto floors = FloorToSmallInt<4>(LoadU(df, values + i));
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(floors[lane], static_cast<int>(std::floor(values[i + lane]))) << values[i + lane];
    }
  }
}

TEST(Lanes, AbsIsFabs) {
  const float values[] = {-0.0f,
                          0.0f,
                          -1e-45f,
                          3.5f,
                          -3.5f,
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t i = 0; i < std::size(values); i += 4) {
    const auto magnitudes = Abs(LoadU(df, values + i));
    for (int lane = 0; lane < 4; ++lane) {
      const float expected = std::fabs(values[i + lane]);
      float got = magnitudes[lane];
      std::uint32_t gotBits, expectedBits;
      std::memcpy(&gotBits, &got, sizeof got);
      std::memcpy(&expectedBits, &expected, sizeof expected);
      EXPECT_EQ(gotBits, expectedBits) << values[i + lane];
    }
  }
}

TEST(Lanes, MasksPickLanesAndGiveTheirBits) {
  const float a[] = {1.0f, std::numeric_limits<float>::quiet_NaN(), -3.0f, 4.0f};
  const float b[] = {2.0f, 0.0f, -3.0f, 0.0f};
  const auto va = LoadU(df, a), vb = LoadU(df, b);
  EXPECT_EQ(BitsFromMask(Lt(va, vb)), 0b0001u);  // NaN compares false
  EXPECT_EQ(BitsFromMask(Ge(va, vb)), 0b1100u);
  EXPECT_EQ(BitsFromMask(Eq(va, vb)), 0b0100u);
  EXPECT_TRUE(AllFalse(Gt(vb, Set(df, 5.0f))));
  const auto picked = IfThenElse(Gt(va, vb), va, vb);
  EXPECT_EQ(picked[0], 2.0f);
  EXPECT_EQ(picked[2], -3.0f);
  EXPECT_EQ(picked[3], 4.0f);
  // A double mask for float lanes keeps its lanes.
  const auto wide = Lt(ConvertTo(dd, va), ConvertTo(dd, vb));
  EXPECT_EQ(BitsFromMask(MaskFor<float>(wide)), 0b0001u);
}

TEST(LaneWidth, OnlyTheWidthsBuiltAndPresentAreUsableAndForced) {
  EXPECT_TRUE(sv::lanes::widthUsable(4));
  for (int width : {0, 2, 3, 5, 32}) EXPECT_FALSE(sv::lanes::widthUsable(width)) << width;
  const int chosen = sv::lanes::kernels().width;
  EXPECT_TRUE(sv::lanes::widthUsable(chosen));
  for (int width : {4, 8, 16}) {
    if (!sv::lanes::widthUsable(width)) continue;
    sv::lanes::forceWidth(width);
    EXPECT_EQ(sv::lanes::kernels().width, width);
  }
  sv::lanes::forceWidth(0);
  EXPECT_EQ(sv::lanes::kernels().width, chosen);
}

}  // namespace
