// The repeated sum in closed form against the additions made one by one, bit for bit.
#include "render/repeated_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float ulpOf(float value) { return std::nextafter(std::fabs(value), INFINITY) - std::fabs(value); }

// Compares the closed form with the additions at every checkpoint of one long run of additions.
void expectSameRun(float value, float step, std::uint32_t count, std::mt19937& random) {
  std::vector<std::uint32_t> checkpoints = {0, 1, 7, 8, 9, count};
  std::uniform_int_distribution<std::uint32_t> any(0, count);
  for (int i = 0; i < 12; ++i) checkpoints.push_back(any(random));
  std::sort(checkpoints.begin(), checkpoints.end());
  float plain = value;
  std::uint32_t done = 0;
  for (std::uint32_t k : checkpoints) {
    if (k > count) continue;
    plain = sv::repeatedSumPlain(plain, step, k - done);
    done = k;
    const float fast = sv::repeatedSum(value, step, k);
    ASSERT_EQ(bitsOf(fast), bitsOf(plain))
        << "start " << value << " (" << std::hexfloat << value << "), step " << step << std::defaultfloat << ", " << k
        << " additions: " << fast << " instead of " << plain;
  }
}

// Hand-picked runs: the edges of the closed form.
struct RunCase {
  const char* what;
  float value, step;
  std::uint32_t count;
};

const RunCase runCases[] = {
    {"a shade step over a wide span", 12.3f, 0.0017f, 65535},
    {"down through zero into the negatives", 31.7f, -0.0123f, 65535},
    {"up through zero", -0.75f, 1e-5f, 400000},
    {"a step of exactly half the grid, odd start: rounds to even, then stays", 1.0f + 0x1p-23f, 0x1p-24f, 1000},
    {"half the grid, even start: never moves", 1.0f, 0x1p-24f, 1000},
    {"one and a half grid steps: a tie on every addition", 1.0f + 0x1p-23f, 3 * 0x1p-24f, 3000000},
    {"two and a half grid steps, negative", -3.0f, -5 * 0x1p-23f, 3000000},
    {"ties down across the binade", 2.0f, -3 * 0x1p-23f, 3000000},
    {"below half the grid: stuck", 40.0f, 1e-7f, 65535},
    {"below half the grid at a binade's foot, downwards", 32.0f, -1.5e-6f, 65535},
    {"just over a quarter of the grid at a binade's foot", 1.0f, -0x1.2p-25f, 100000},
    {"zero step", 5.0f, 0.0f, 65535},
    {"negative zero step", 5.0f, -0.0f, 65535},
    {"negative zero plus zero", -0.0f, 0.0f, 10},
    {"negative zero plus negative zero", -0.0f, -0.0f, 10},
    {"from zero", 0.0f, 0.3f, 65535},
    {"subnormal start and step", 0x1p-140f, -0x1p-147f, 100000},
    {"subnormal steps up into the normals", 0.0f, 0x1.8p-130f, 3000000},
    {"normal down into the subnormals and across zero", 0x1p-120f, -0x1.1p-127f, 3000000},
    {"towards overflow", 3e38f, 1e32f, 65535},
    {"the largest float and up", std::numeric_limits<float>::max(), 1e31f, 100},
    {"infinity", INFINITY, -1.0f, 65535},
    {"minus infinity step", 1.0f, -INFINITY, 65535},
    {"infinity minus infinity", INFINITY, -INFINITY, 65535},
    {"NaN start", std::numeric_limits<float>::quiet_NaN(), 1.0f, 65535},
    {"NaN step", 1.0f, std::numeric_limits<float>::quiet_NaN(), 65535},
    {"a count beyond 32 bits' half", 0.5f, 1e-9f, 0xFFFFFFFFu},
    {"a large step that leaves every binade at once", 1e-3f, 1e4f, 65535},
};

TEST(RepeatedSum, EdgesOfTheClosedFormGiveTheAdditionsBitForBit) {
  std::mt19937 random(1);
  for (const RunCase& c : runCases) {
    SCOPED_TRACE(c.what);
    if (c.count > 10000000) {
      // Too many to add one by one: only the closed form's fixed point can be compared, once reached.
      const float plain = sv::repeatedSumPlain(c.value, c.step, 1000);
      EXPECT_EQ(bitsOf(plain), bitsOf(sv::repeatedSumPlain(plain, c.step, 1)));
      EXPECT_EQ(bitsOf(sv::repeatedSum(c.value, c.step, c.count)), bitsOf(plain));
      continue;
    }
    expectSameRun(c.value, c.step, c.count, random);
  }
}

// Random starts and steps, the step drawn against the start's grid: ties (an odd number of half
// grid steps), steps below, at and just above half a grid step, ordinary shade steps of either
// sign (crossing zero), and exact multiples; counts up to a 16-bit span and beyond.
TEST(RepeatedSum, RandomRunsGiveTheAdditionsBitForBit) {
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> shade(-80.0f, 80.0f);
  std::uniform_int_distribution<int> kind(0, 7), small(0, 9), exponent(-30, 6);
  std::uniform_int_distribution<std::uint32_t> count(0, 70000);
  std::bernoulli_distribution negative(0.5);
  for (int run = 0; run < 3000; ++run) {
    float value = shade(random);
    if (run % 10 == 0) value = std::ldexp(value, exponent(random));
    const float grid = ulpOf(value);
    float step = 0;
    switch (kind(random)) {
      case 0: step = grid * (2 * small(random) + 1) * 0.5f; break;         // a tie
      case 1: step = grid * 0.5f; break;                                   // exactly half
      case 2: step = grid * 0.4f; break;                                   // below half
      case 3: step = std::nextafter(grid * 0.5f, INFINITY); break;         // just above half
      case 4: step = grid * static_cast<float>(small(random) + 1); break;  // a whole multiple
      case 5: step = std::ldexp(shade(random), exponent(random) - 10); break;
      default: step = shade(random) / static_cast<float>(count(random) + 1); break;  // a span's step
    }
    if (negative(random)) step = -step;
    expectSameRun(value, step, count(random), random);
  }
}

// Where the closed form stops: sums that cross a binade's top or foot, every count compared.
// Starts a few grid steps short of the edge, steps of a whole and a fraction of a grid step
// (below, at and above a half), also at the top of the exact range below 2^-125.
TEST(RepeatedSum, EveryCountAcrossABinadeEdge) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> edge(-12, 8), gridSteps(1, 40), whole(0, 5);
  const float fractions[] = {0.0f, 0.25f, 0.5f, 0.75f, 0.3f, 0.7f, 0.9375f};
  for (int run = 0; run < 4000; ++run) {
    const bool tiny = run % 8 == 0;
    const float top = tiny ? 0x1p-125f : std::ldexp(1.0f, edge(random));
    const bool upwards = run % 2 == 0;
    const float grid = upwards ? ulpOf(std::nextafter(top, 0.0f)) : ulpOf(top);
    const float fraction = fractions[run % 7];
    const float step = (static_cast<float>(whole(random)) + fraction + (tiny ? 1.0f : 0.0f)) * grid;
    if (step == 0) continue;
    const float start = upwards ? top - static_cast<float>(gridSteps(random)) * grid
                                : top + static_cast<float>(gridSteps(random)) * grid;
    const float signedStep = upwards ? step : -step;
    const bool negative = run % 3 == 0;
    const float value = negative ? -start : start, add = negative ? -signedStep : signedStep;
    float plain = value;
    for (std::uint32_t k = 0; k <= 200; ++k) {
      ASSERT_EQ(bitsOf(sv::repeatedSum(value, add, k)), bitsOf(plain))
          << std::hexfloat << "start " << value << ", step " << add << ", " << k << " additions";
      plain = plain + add;
    }
  }
}

// Four billion additions of 1e-4 from below 2048 climb binade by binade: in [1024, 2048) the step
// rounds to one grid step of 2^-13, so the sum lands on 2048 exactly, where 1e-4 is below half the
// grid of 2^-12 and no addition moves it again. Worked out without the additions, and quickly.
TEST(RepeatedSum, FourBillionAdditionsCostABinadeWalk) {
  for (int i = 0; i < 20000; ++i) {
    const float start = 0.1f * static_cast<float>(i);
    ASSERT_EQ(sv::repeatedSum(start, 1e-4f, 0xFFFFFFF0u), 2048.0f) << "from " << start;
  }
}

}  // namespace
