// shortestText against the standard library's to_chars, where the library has it: edge cases,
// every power of two (where the interval that reads back is lopsided) and its neighbours, and a
// spread of bit patterns over the whole range.
#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// With neither format nor precision given, to_chars writes the shortest text that reads back as
// the same float. It adds no terminating null, so the string is cut at result.ptr.
std::string standard(float value) {
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

float fromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Fixed notation wins a tie in length: 0.001 stays as it is against 1e-03, both five characters,
// while 0.0001 is one longer than 1e-04 and gives way to it.
TEST(FloatTextTest, KnownTexts) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {2.5f, "2.5"},
      {8.25f, "8.25"},
      {1e20f, "1e+20"},
      {1.5e-7f, "1.5e-07"},
      {1e-4f, "1e-04"},
      {0.001f, "0.001"},
      {123456792.0f, "123456792"},
      {1e9f, "1e+09"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {-2.5f, "-2.5"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {16777216.0f, "16777216"},
  };
  for (const auto& c : cases) EXPECT_EQ(sv::shortestText(c.value), c.text) << c.text;
  EXPECT_EQ(sv::shortestText(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(sv::shortestText(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(sv::shortestText(std::numeric_limits<float>::quiet_NaN()), "nan");
}

TEST(FloatTextTest, SameAsToCharsAcrossTheRange) {
  std::vector<std::uint32_t> patterns;
  // Stops short of exponent 255, which holds the infinities and NaNs.
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    const std::uint32_t power = exponent << 23;
    // For exponent 0, power - 1 and power - 2 wrap round to huge unsigned values, which the bound
    // below drops along with any other pattern that is not finite.
    for (std::uint32_t bits : {power, power + 1, power + 2, power - 1, power - 2, power | 0x7FFFFFu}) {
      if (bits < 0x7F800000u) patterns.push_back(bits);
    }
  }
  for (std::uint32_t bits = 1; bits < 0x7F800000u; bits += 40009) patterns.push_back(bits);
  // The fixed seed gives the same patterns on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) patterns.push_back(random() % 0x7F800000u);
  int differ = 0;
  for (const std::uint32_t bits : patterns) {
    // The patterns have the sign bit clear; negating covers the other half, -0 included.
    for (const float value : {fromBits(bits), -fromBits(bits)}) {
      const std::string expected = standard(value);
      // Each mismatch is counted, but only the first ten are printed.
      if (sv::shortestText(value) != expected && ++differ <= 10) {
        ADD_FAILURE() << "bits " << std::hex << bits << ": " << sv::shortestText(value) << ", to_chars " << expected;
      }
    }
  }
  EXPECT_EQ(differ, 0) << "of " << 2 * patterns.size();
}

}  // namespace
