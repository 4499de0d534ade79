// Conversions between lanes of floats (or 32-bit integers) and lanes of doubles on WebAssembly
// SIMD128, included only there: four lanes at a time, two a register, which the compiler would make
// one lane at a time. Doubles to floats by one shuffle of two demotions; floats or integers to
// doubles with the upper two moved down by a shuffle whose every lane is named, which the engines
// make one instruction (the compiler's own leaves the unused lanes zero, which takes them a table
// lookup). Every other conversion is the compiler's. Each rounds as a scalar cast rounds.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sv::simd128 {

template <class To, class From>
[[gnu::always_inline]] inline To convertLanes(From v) {
  using ToLane = std::remove_cvref_t<decltype(To{}[0])>;
  using FromLane = std::remove_cvref_t<decltype(v[0])>;
  constexpr int lanes = sizeof(From) / sizeof(FromLane);
  static_assert(sizeof(To) / sizeof(ToLane) == lanes);
  if constexpr (lanes % 4 == 0 && std::is_same_v<ToLane, float> && std::is_same_v<FromLane, double>) {
    To out;
    for (int q = 0; q < lanes / 4; ++q) {
      v128_t low, high;
      std::memcpy(&low, reinterpret_cast<const char*>(&v) + 32 * q, sizeof low);
      std::memcpy(&high, reinterpret_cast<const char*>(&v) + 32 * q + 16, sizeof high);
      const v128_t both =
          wasm_i64x2_shuffle(wasm_f32x4_demote_f64x2_zero(low), wasm_f32x4_demote_f64x2_zero(high), 0, 2);
      std::memcpy(reinterpret_cast<char*>(&out) + 16 * q, &both, sizeof both);
    }
    return out;
  } else if constexpr (lanes % 4 == 0 && std::is_same_v<ToLane, double> &&
                       (std::is_same_v<FromLane, float> || std::is_same_v<FromLane, std::int32_t>)) {
    To out;
    for (int q = 0; q < lanes / 4; ++q) {
      v128_t low;
      std::memcpy(&low, reinterpret_cast<const char*>(&v) + 16 * q, sizeof low);
      const v128_t high = wasm_i32x4_shuffle(low, low, 2, 3, 2, 3);
      v128_t both[2];
      if constexpr (std::is_same_v<FromLane, float>) {
        both[0] = wasm_f64x2_promote_low_f32x4(low), both[1] = wasm_f64x2_promote_low_f32x4(high);
      } else {
        both[0] = wasm_f64x2_convert_low_i32x4(low), both[1] = wasm_f64x2_convert_low_i32x4(high);
      }
      std::memcpy(reinterpret_cast<char*>(&out) + 32 * q, both, sizeof both);
    }
    return out;
  } else {
    return __builtin_convertvector(v, To);
  }
}

}  // namespace sv::simd128
