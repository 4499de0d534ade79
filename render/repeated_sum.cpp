// Repeated single-precision additions counted binade by binade.
//
// A float of magnitude in [2^e, 2^(e+1)) is a multiple of the grid u = 2^(e-23). When both the
// value v and the exact sum v + step lie in that binade, v + step rounds to v + r, where r is
// step rounded to a multiple of u: the nearest one, or at a tie the one that makes the sum an even
// multiple. So from an even multiple on, every addition adds the same r until a sum leaves the
// binade, and how many additions that takes is a division. Below 2^-125 every multiple of 2^-149
// is a float, and sums that stay there are exact. All counting is done in double on integers and
// halves of the grid, which double holds exactly.
#include "render/repeated_sum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sv {

namespace {

// Fewer additions than this are made one by one.
constexpr std::uint32_t countedFrom = 8;
// No binade holds more additions than this (2^24 grid steps of at least one step each).
constexpr double mostInOneBinade = 0x1p26;

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// How many j >= 0, at most cap, have j * increment < limit (increment > 0). Every product is
// exact in double, so the quotient's rounding is corrected by comparison.
std::uint32_t countBelow(double limit, double increment, std::uint32_t cap) {
  if (!(limit > 0)) return 0;
  double j = std::min(std::ceil(limit / increment), std::min(static_cast<double>(cap) + 1, mostInOneBinade));
  while (j > 0 && (j - 1) * increment >= limit) j -= 1;
  while (j < cap && j * increment < limit) j += 1;
  return static_cast<std::uint32_t>(std::min(j, static_cast<double>(cap)));
}

// How many j >= 0, at most cap, have j * increment <= limit (increment > 0).
std::uint32_t countUpTo(double limit, double increment, std::uint32_t cap) {
  if (!(limit >= 0)) return 0;
  double j = std::min(std::floor(limit / increment) + 1, std::min(static_cast<double>(cap) + 1, mostInOneBinade));
  while (j > 0 && (j - 1) * increment > limit) j -= 1;
  while (j < cap && j * increment <= limit) j += 1;
  return static_cast<std::uint32_t>(std::min(j, static_cast<double>(cap)));
}

// Makes as many of the count additions as keep one increment from value on, in closed form, and
// returns how many that was (0 when the next addition must be made on its own). value is finite.
std::uint32_t addWithinBinade(float& value, float step, std::uint32_t count) {
  if (std::fabs(value) < 0x1p-125f) {
    constexpr double unit = 0x1p-149;
    const double delta = step / unit;  // an integer
    if (!(std::fabs(delta) < 0x1p25)) return 0;
    const double sign = delta > 0 ? 1 : -1;
    const double start = sign * (value / unit), increment = sign * delta;
    // Exact while every sum stays below 2^24 units in magnitude.
    const std::uint32_t n = countBelow(0x1p24 - start - increment, increment, count);
    value = static_cast<float>(sign * (start + n * increment) * unit);
    return n;
  }

  const double unit = std::ldexp(1.0, std::ilogb(value) - 23);
  const double sign = value > 0 ? 1 : -1;
  const double start = std::fabs(value) / unit;  // an integer in [2^23, 2^24)
  const double delta = sign * (step / unit);     // the step in grid units, away from zero positive
  if (!(std::fabs(delta) < 0x1p24)) return 0;
  const double whole = std::floor(delta);
  double increment;
  if (delta - whole == 0.5) {
    if (std::fmod(start, 2) != 0) return 0;  // this addition goes to the even neighbour first
    increment = std::fmod(whole, 2) == 0 ? whole : whole + 1;
  } else {
    increment = std::nearbyint(delta);
  }
  std::uint32_t n = 0;
  if (increment > 0) {
    n = countBelow(0x1p24 - start - delta, increment, count);  // start + j r + delta < 2^24
  } else if (increment < 0) {
    n = countUpTo(start + delta - 0x1p23, -increment, count);  // start + j r + delta >= 2^23
  }
  value = static_cast<float>(sign * (start + n * increment) * unit);
  return n;
}

}  // namespace

float repeatedSum(float value, float step, std::uint32_t count) {
  while (count > 0) {
    if (count < countedFrom) return repeatedSumPlain(value, step, count);
    const float next = value + step;
    --count;
    // A sum that an addition leaves unchanged stays so (this also settles zero steps, NaN and
    // infinity, which reach such a point after at most two additions).
    if (bitsOf(next) == bitsOf(value)) return value;
    value = next;
    if (std::isfinite(value) && std::isfinite(step)) count -= addWithinBinade(value, step, count);
  }
  return value;
}

}  // namespace sv
