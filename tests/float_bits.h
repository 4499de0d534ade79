// A float's bits, for comparing results bit for bit (std::bit_cast is missing from the web build's
// library).
#pragma once

#include <cstdint>
#include <cstring>

namespace svtest {

inline std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace svtest
