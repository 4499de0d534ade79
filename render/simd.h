// The span writes' SSE2 helpers on x86 (every x86-64 has them), the same on WebAssembly SIMD128,
// plain C++ elsewhere and when VIEWER_PLAIN_CPP is defined (the kernels' lanes are
// render/lanes.h). Lanes only ever do what the scalar code does, in the same precision and order.
#pragma once

#include <cstdint>
#include <cstring>

#if !defined(VIEWER_PLAIN_CPP) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define VIEWER_SSE2 1
#include <emmintrin.h>
#else
#define VIEWER_SSE2 0
#endif
#if !defined(VIEWER_PLAIN_CPP) && defined(__wasm_simd128__)
#define VIEWER_SIMD128 1
#include <wasm_simd128.h>
#else
#define VIEWER_SIMD128 0
#endif

namespace sv::simd {

#if VIEWER_SSE2
// The floor of four floats below 2^31 in magnitude: truncation, one less where that rounded up.
inline __m128i floorFour(__m128 value) {
  const __m128i truncated = _mm_cvttps_epi32(value);
  return _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(value, _mm_cvtepi32_ps(truncated))));
}

// Eight shades from shade on, each the last plus step (added one by one, as the span loop does),
// floored and held at the 16-bit ends.
inline __m128i eightShades(float shade, float step) {
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step, s4 = s3 + step;
  const float s5 = s4 + step, s6 = s5 + step, s7 = s6 + step;
  return _mm_packs_epi32(floorFour(_mm_setr_ps(shade, s1, s2, s3)), floorFour(_mm_setr_ps(s4, s5, s6, s7)));
}

// The same for four shades, in the low four 16-bit lanes.
inline __m128i fourShades(float shade, float step) {
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step;
  const __m128i floors = floorFour(_mm_setr_ps(shade, s1, s2, s3));
  return _mm_packs_epi32(floors, floors);
}

// Lanes 0..count-1 of eight 16-bit lanes set.
inline __m128i firstLanes(int count) {
  return _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(static_cast<short>(count)));
}

inline __m128i blend(__m128i mask, __m128i fresh, __m128i old) {
  return _mm_or_si128(_mm_and_si128(mask, fresh), _mm_andnot_si128(mask, old));
}

// A run of up to eight pixels from out on: the eight are read and written back, the first count
// with the new values. Pixels are 8 bits (the low byte of the value) or 16 bits.
inline void writeRun(std::uint8_t* out, float shade, float step, int count) {
  if (count <= 4) {
    // Four bytes are enough (most spans of a mesh at rest are this short).
    const __m128i low = _mm_and_si128(fourShades(shade, step), _mm_set1_epi16(0xFF));
    const __m128i bytes = _mm_packus_epi16(low, low);
    const __m128i mask = _mm_packs_epi16(firstLanes(count), firstLanes(count));
    int old;
    std::memcpy(&old, out, 4);
    const int fresh = _mm_cvtsi128_si32(blend(mask, bytes, _mm_cvtsi32_si128(old)));
    std::memcpy(out, &fresh, 4);
    return;
  }
  const __m128i low = _mm_and_si128(eightShades(shade, step), _mm_set1_epi16(0xFF));
  const __m128i bytes = _mm_packus_epi16(low, low);
  const __m128i mask = _mm_packs_epi16(firstLanes(count), firstLanes(count));
  __m128i* place = reinterpret_cast<__m128i*>(out);
  _mm_storel_epi64(place, blend(mask, bytes, _mm_loadl_epi64(place)));
}

inline void writeRun(std::int16_t* out, float shade, float step, int count) {
  __m128i* place = reinterpret_cast<__m128i*>(out);
  if (count <= 4) {
    _mm_storel_epi64(place, blend(firstLanes(count), fourShades(shade, step), _mm_loadl_epi64(place)));
    return;
  }
  _mm_storeu_si128(place, blend(firstLanes(count), eightShades(shade, step), _mm_loadu_si128(place)));
}
#endif

#if VIEWER_SIMD128
// The SSE2 helpers above, instruction for instruction but for the floor: in the range they are used
// in, the saturating narrowings give what SSE2's do. Every shade here is below 2^21 in magnitude, so
// the floor is taken as a float and moved to the low bits by the one addition that leaves it exact,
// 1.5 * 2^23, not by the saturating conversion, which takes x86 several instructions.
inline v128_t floorFour(v128_t value) {
  const v128_t shifted = wasm_f32x4_add(wasm_f32x4_floor(value), wasm_f32x4_splat(12582912.0f));
  return wasm_i32x4_sub(shifted, wasm_i32x4_splat(0x4B400000));
}

inline v128_t eightShades(float shade, float step) {
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step, s4 = s3 + step;
  const float s5 = s4 + step, s6 = s5 + step, s7 = s6 + step;
  return wasm_i16x8_narrow_i32x4(floorFour(wasm_f32x4_make(shade, s1, s2, s3)),
                                 floorFour(wasm_f32x4_make(s4, s5, s6, s7)));
}

inline v128_t fourShades(float shade, float step) {
  const float s1 = shade + step, s2 = s1 + step, s3 = s2 + step;
  const v128_t floors = floorFour(wasm_f32x4_make(shade, s1, s2, s3));
  return wasm_i16x8_narrow_i32x4(floors, floors);
}

inline v128_t firstLanes(int count) {
  return wasm_i16x8_lt(wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7), wasm_i16x8_splat(static_cast<std::int16_t>(count)));
}

inline void writeRun(std::uint8_t* out, float shade, float step, int count) {
  const v128_t mask = wasm_i8x16_narrow_i16x8(firstLanes(count), firstLanes(count));
  if (count <= 4) {
    const v128_t low = wasm_v128_and(fourShades(shade, step), wasm_i16x8_splat(0xFF));
    const v128_t bytes = wasm_u8x16_narrow_i16x8(low, low);
    const v128_t fresh = wasm_v128_bitselect(bytes, wasm_v128_load32_zero(out), mask);
    wasm_v128_store32_lane(out, fresh, 0);
    return;
  }
  const v128_t low = wasm_v128_and(eightShades(shade, step), wasm_i16x8_splat(0xFF));
  const v128_t bytes = wasm_u8x16_narrow_i16x8(low, low);
  wasm_v128_store64_lane(out, wasm_v128_bitselect(bytes, wasm_v128_load64_zero(out), mask), 0);
}

inline void writeRun(std::int16_t* out, float shade, float step, int count) {
  if (count <= 4) {
    wasm_v128_store64_lane(
        out, wasm_v128_bitselect(fourShades(shade, step), wasm_v128_load64_zero(out), firstLanes(count)), 0);
    return;
  }
  wasm_v128_store(out, wasm_v128_bitselect(eightShades(shade, step), wasm_v128_load(out), firstLanes(count)));
}
#endif

}  // namespace sv::simd
