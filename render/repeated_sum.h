// A single-precision value after many additions of one step, as a span's shade runs through the
// columns left of the target: worked out without making every addition.
#pragma once

#include <cstdint>

namespace sv {

// The addition made count times, one by one: the definition the fast form must meet.
inline float repeatedSumPlain(float value, float step, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) value = value + step;
  return value;
}

// Bit for bit what repeatedSumPlain gives, at a cost that grows with the binades the sum passes
// through, not with count. While a sum stays in one binade (its grid of representable values fixed)
// every addition rounds the step to the same multiple of the grid, except at a tie, where rounding
// to even settles on one multiple after at most one addition; so the additions between two
// binade changes are counted in closed form.
float repeatedSum(float value, float step, std::uint32_t count);

}  // namespace sv
