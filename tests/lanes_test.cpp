// The lane type's own operations where they could differ from the scalar code's (rounding, floors,
// masks), and the one choice of width.
#include "render/lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "render/lane_kernels.h"

namespace {

using namespace sv::lanes;
// These tags hold no data; their type alone tells LoadU, Set and ConvertTo which element type and
// how many lanes to work with.
constexpr Simd<float, 4> df;
constexpr Simd<double, 4> dd;

TEST(Lanes, RoundGoesToTheNearestEvenAsNearbyint) {
  // Mostly ties, which must go to the even neighbour: 2.5 gives 2, -1.5 gives -2.
  // 0.49999999999999994 is the largest double below 0.5, so adding 0.5 and taking the floor would
  // wrongly give 1. 2251799813685247.5 is 2^51 - 0.5, close to where doubles stop having halves.
  const double values[] = {
      0.5,  1.5, 2.5,  -0.5, -1.5, -2.5, 32767.5, -32768.5, 0.49999999999999994, 1e15 + 0.5, 2251799813685247.5,
      -0.0, 3.0, -7.25};
  for (std::size_t i = 0; i < std::size(values); i += 4) {
    Vec<decltype(dd)> v{};
    // Fourteen values do not fill the last group of four, so its spare lanes repeat the final
    // -7.25 instead of reading past the array.
    for (std::size_t lane = 0; lane < 4; ++lane) v[lane] = values[std::min(i + lane, std::size(values) - 1)];
    const auto rounded = Round<4>(v);
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(rounded[lane], std::nearbyint(v[lane])) << v[lane];
  }
}

TEST(Lanes, FloorToIntIsTheFloor) {
  // Truncation towards zero would turn -0.5 and -1e-30 into 0 where the floor is -1, while -1.0
  // must stay -1. The largest magnitudes still fit a 32-bit int.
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
  // 4194304 is 2^22. The neighbours ending in .5 and .75 have to go down on both sides of zero:
  // 4194303.5 gives 4194303 and -4194303.5 gives -4194304. 0.99999994 is the largest float below 1
  // and must still give 0.
  const float values[] = {-0.5f,       -1.0f,       1.99f,        -0.0f,       0.0f,         -1e-30f,
                          1e-30f,      32767.9f,    -32768.1f,    4194304.0f,  -4194304.0f,  4194303.5f,
                          -4194303.5f, 2097151.75f, -2097151.75f, 0.99999994f, -0.99999994f, 7.0f,
                          -7.5f,       491520.4f,   -491520.4f,   1e6f,        -1.3e6f,      255.5f};
  // The loop loads four floats at a time with no handling of a remainder, so any other count would
  // read past the array.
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
      // Bits are compared because NaN equals nothing, itself included, and -0.0 equals 0.0, so an
      // ordinary comparison would fail on the first and miss a kept sign on the second.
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
  // Lane 0 gives the lowest bit. Only 1 < 2 holds; -3 < -3 and 4 < 0 do not.
  EXPECT_EQ(BitsFromMask(Lt(va, vb)), 0b0001u);  // NaN compares false
  // Ge is not the complement of Lt: the NaN lane is clear in both results, 0001 and 1100.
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

// The narrowings hold each value at the narrower type's ends, lane for lane and in order, at the
// ends, one past them and far past them; the generic branches and the packing instructions alike.
TEST(Lanes, NarrowingHoldsAtTheEndsInLaneOrder) {
  // The lowest int is written as a difference because 2147483648 does not fit an int, so negating
  // that literal would give a wider type.
  const std::int32_t wide[] = {-32769, -32768, -32767, -1, 0, 1, 32767, 32768, -2147483647 - 1, 2147483647, 255, 256};
  const Simd<std::int32_t, 4> d32;
  for (std::size_t i = 0; i + 8 <= std::size(wide) + 4; i += 4) {
    // The second operand wraps round: at i = 8 it is loaded from index 12 % 12 = 0, so the last
    // four values are also tried as the first operand.
    const auto a = LoadU(d32, wide + i), b = LoadU(d32, wide + (i + 4) % std::size(wide));
    const auto both = OrderedDemote2To(Simd<std::int16_t, 8>{}, a, b);
    const auto one = DemoteTo(Simd<std::int16_t, 4>{}, a);
    for (int lane = 0; lane < 8; ++lane) {
      const std::int32_t v = lane < 4 ? a[lane] : b[lane - 4];
      // Values out of range stick at the end instead of wrapping: 32768 gives 32767, not -32768.
      EXPECT_EQ(both[lane], std::clamp(v, -32768, 32767)) << v;
      if (lane < 4) {
        EXPECT_EQ(one[lane], std::clamp(v, -32768, 32767)) << v;
      }
    }
  }
  const std::int16_t narrow[] = {-32768, -129, -128, -127, -1, 0, 1, 127, 128, 254, 255, 256, 32767, 300, -300, 7};
  const Simd<std::int16_t, 8> d16;
  const auto a = LoadU(d16, narrow), b = LoadU(d16, narrow + 8);
  // The source lanes are signed even though the result is not, so -1 becomes 0 and 300 becomes
  // 255.
  const auto bytes = OrderedDemote2To(Simd<std::uint8_t, 16>{}, a, b);
  const auto signedBytes = OrderedDemote2To(Simd<std::int8_t, 16>{}, a, b);
  const auto low = DemoteTo(Simd<std::uint8_t, 8>{}, b);
  for (int lane = 0; lane < 16; ++lane) {
    const int v = narrow[lane];
    EXPECT_EQ(bytes[lane], std::clamp(v, 0, 255)) << v;
    EXPECT_EQ(signedBytes[lane], std::clamp(v, -128, 127)) << v;
    if (lane >= 8) {
      EXPECT_EQ(low[lane - 8], std::clamp(v, 0, 255)) << v;
    }
  }
}

// Shifts keep the sign to the right for signed lanes only; a bit cast keeps the bits.
TEST(Lanes, ShiftsAndBitCasts) {
  const Simd<std::int16_t, 8> d16;
  const Simd<std::uint32_t, 4> du32;
  const std::int16_t values[] = {-32768, -5, -1, 0, 1, 5, 32767, -2};
  const auto v = LoadU(d16, values);
  const auto right = ShiftRight<2>(v), left = ShiftLeft<3>(v);
  // Each 32-bit lane covers two 16-bit ones, the odd one in its upper half. Shifting that down
  // must fill with zeros: lane 0 ends as 65531, the unsigned reading of -5.
  const auto logical = ShiftRight<16>(BitCast(du32, v));
  for (int lane = 0; lane < 8; ++lane) {
    // An arithmetic shift rounds down, so -5 gives -2, where dividing by 4 would give -1.
    EXPECT_EQ(right[lane], values[lane] >> 2) << values[lane];
    // Bits pushed out at the top are lost: 32767 * 8 = 262136 leaves -8 in 16 bits.
    EXPECT_EQ(left[lane], static_cast<std::int16_t>(values[lane] * 8)) << values[lane];
    if (lane % 2 == 0) {
      EXPECT_EQ(logical[lane / 2], static_cast<std::uint16_t>(values[lane + 1])) << lane;
    }
  }
}

// Byte and 16-bit masks: each lane alone, none, all, and the first n of them.
TEST(Lanes, ByteAndHalfMasksGiveEachLanesBit) {
  const Simd<std::uint8_t, 16> d8;
  const Simd<std::int16_t, 8> d16;
  for (int lane = 0; lane < 16; ++lane) {
    std::uint8_t bytes[16] = {};
    // Alternating between the top bit and the bottom bit alone shows that either is enough to make
    // a byte count as nonzero.
    bytes[lane] = lane % 2 == 0 ? 0x80 : 1;
    const auto zero = Eq(LoadU(d8, bytes), Zero(d8));
    EXPECT_EQ(BitsFromMask(zero), 0xFFFFu & ~(1u << lane)) << lane;
    EXPECT_FALSE(AllTrue(zero));
    EXPECT_FALSE(AllFalse(zero));
    if (lane < 8) {
      std::int16_t halves[8] = {};
      halves[lane] = lane % 2 == 0 ? -32768 : 1;
      // Nonzero is put together from two signed comparisons: the first catches -32768 in even
      // lanes, the second 1 in odd ones.
      const auto set = Gt(Set(d16, 0), LoadU(d16, halves)) | Gt(LoadU(d16, halves), Set(d16, 0));
      EXPECT_EQ(BitsFromMask(set), 1u << lane) << lane;
      EXPECT_FALSE(AllTrue(set));
    }
  }
  EXPECT_TRUE(AllTrue(Eq(Zero(d8), Zero(d8))));
  EXPECT_TRUE(AllTrue(Eq(Zero(d16), Zero(d16))));
  EXPECT_TRUE(AllFalse(Lt(Zero(d16), Zero(d16))));
  for (int n = 0; n <= 16; ++n) {
    EXPECT_EQ(BitsFromMask(FirstN(d8, n)), (1u << n) - 1) << n;
    if (n <= 8) {
      EXPECT_EQ(BitsFromMask(FirstN(d16, n)), (1u << n) - 1) << n;
    }
    if (n <= 4) {
      // With a tag of only four bytes, the mask must have no bits set beyond the fourth.
      EXPECT_EQ(BitsFromMask(FirstN(Simd<std::uint8_t, 4>{}, n)), (1u << n) - 1) << n;
    }
  }
}

TEST(LaneWidth, OnlyTheWidthsBuiltAndPresentAreUsableAndForced) {
  EXPECT_TRUE(sv::lanes::widthUsable(4));
  for (int width : {0, 2, 3, 5, 32}) EXPECT_FALSE(sv::lanes::widthUsable(width)) << width;
  // Read before anything is forced, so that the last check can tell whether the same choice comes
  // back.
  const int chosen = sv::lanes::kernels().width;
  EXPECT_TRUE(sv::lanes::widthUsable(chosen));
  for (int width : {4, 8, 16}) {
    if (!sv::lanes::widthUsable(width)) continue;
    sv::lanes::forceWidth(width);
    EXPECT_EQ(sv::lanes::kernels().width, width);
  }
  // Zero lifts the forced width, which would otherwise stay in force for later tests in the same
  // process.
  sv::lanes::forceWidth(0);
  EXPECT_EQ(sv::lanes::kernels().width, chosen);
}

}  // namespace
