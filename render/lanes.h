// A lane type of compile-time width on the compilers' vector extensions, with operation names
// close to a portable SIMD library's, so that the kernels are written once for every width. Lanes
// do only what the scalar code does, in the same precision and order: IEEE addition, division and
// conversion give the same bits in a lane as alone. Included by the kernel source, compiled once
// per instruction set: everything here lives in that compilation's own inline namespace
// (VIEWER_LANE_TARGET), so that no copy built for a wider processor stands in for another's; any
// other file has the baseline's (the span writes, the ink scan, the resolve).
// Where the compilers' generic code misses the one instruction, an operation is specialised with
// the instruction set's intrinsics, here only; VIEWER_PLAIN_CPP leaves every operation generic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#ifndef VIEWER_LANE_TARGET
#define VIEWER_LANE_TARGET baseline
#endif

#if !defined(VIEWER_PLAIN_CPP) && defined(__SSE2__)
#define VIEWER_LANES_X86 1
#include <immintrin.h>
#else
#define VIEWER_LANES_X86 0
#endif
#if !defined(VIEWER_PLAIN_CPP) && defined(__wasm_simd128__)
#define VIEWER_LANES_SIMD128 1
#include <wasm_simd128.h>

#include "render/simd128_convert.h"
#else
#define VIEWER_LANES_SIMD128 0
#endif

// Lanes twice as wide as the registers (double lanes beside single ones) pass only through
// functions that are always inlined, so the ABI GCC warns of is never used. (Left off for the rest
// of the file that includes this: the warning comes where a template is instantiated.)
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace sv::lanes {
inline namespace VIEWER_LANE_TARGET {

#define VIEWER_LANE_INLINE [[gnu::always_inline]] inline

template <class T, int N>
struct VecOf {
  typedef T type __attribute__((vector_size(sizeof(T) * N)));
};

// The tag of N lanes of T: picks an operation's width where its arguments do not.
template <class T, int N>
struct Simd {
  using Lane = T;
  static constexpr int lanes = N;
  using V = typename VecOf<T, N>::type;
};

template <class D>
using Vec = typename D::V;
template <class T, int N>
using VecN = typename VecOf<T, N>::type;

// A whole register's lanes as the intrinsics take them, and back.
#if VIEWER_LANES_X86
template <class V>
VIEWER_LANE_INLINE __m128i toX86(V v) {
  static_assert(sizeof(V) == 16);
  __m128i r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
#endif
#if VIEWER_LANES_SIMD128
template <class V>
VIEWER_LANE_INLINE v128_t toSimd128(V v) {
  static_assert(sizeof(V) == 16);
  v128_t r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
#endif
template <class V, class R>
VIEWER_LANE_INLINE V fromRegister(const R& r) {
  static_assert(sizeof(V) <= sizeof(R));
  V v;
  std::memcpy(&v, &r, sizeof v);
  return v;
}

// Two registers of lanes narrowed to half their width into one, saturating: the packing
// instructions, where there is one.
template <class To, class From>
constexpr bool narrowsInOne = (std::is_same_v<From, std::int32_t> && std::is_same_v<To, std::int16_t>) ||
                              (std::is_same_v<From, std::int16_t> &&
                               (std::is_same_v<To, std::int8_t> || std::is_same_v<To, std::uint8_t>)) ||
                              (VIEWER_LANES_SIMD128 && std::is_same_v<From, std::int32_t> &&
                               std::is_same_v<To, std::uint16_t>);
#if VIEWER_LANES_X86
template <class To, class From, class V>
VIEWER_LANE_INLINE __m128i narrowPair(V a, V b) {
  if constexpr (std::is_same_v<From, std::int32_t> && std::is_same_v<To, std::int16_t>) {
    return _mm_packs_epi32(toX86(a), toX86(b));
  } else if constexpr (std::is_same_v<From, std::int16_t> && std::is_same_v<To, std::int8_t>) {
    return _mm_packs_epi16(toX86(a), toX86(b));
  } else {
    static_assert(std::is_same_v<From, std::int16_t> && std::is_same_v<To, std::uint8_t>);
    return _mm_packus_epi16(toX86(a), toX86(b));
  }
}
#elif VIEWER_LANES_SIMD128
template <class To, class From, class V>
VIEWER_LANE_INLINE v128_t narrowPair(V a, V b) {
  if constexpr (std::is_same_v<From, std::int32_t> && std::is_same_v<To, std::int16_t>) {
    return wasm_i16x8_narrow_i32x4(toSimd128(a), toSimd128(b));
  } else if constexpr (std::is_same_v<From, std::int32_t> && std::is_same_v<To, std::uint16_t>) {
    return wasm_u16x8_narrow_i32x4(toSimd128(a), toSimd128(b));
  } else if constexpr (std::is_same_v<From, std::int16_t> && std::is_same_v<To, std::int8_t>) {
    return wasm_i8x16_narrow_i16x8(toSimd128(a), toSimd128(b));
  } else {
    static_assert(std::is_same_v<From, std::int16_t> && std::is_same_v<To, std::uint8_t>);
    return wasm_u8x16_narrow_i16x8(toSimd128(a), toSimd128(b));
  }
}
#endif

// The integers of a lane's width, signed and unsigned.
template <std::size_t bytes>
struct IntegersOfWidth;
template <>
struct IntegersOfWidth<1> {
  using Signed = std::int8_t;
  using Unsigned = std::uint8_t;
};
template <>
struct IntegersOfWidth<2> {
  using Signed = std::int16_t;
  using Unsigned = std::uint16_t;
};
template <>
struct IntegersOfWidth<4> {
  using Signed = std::int32_t;
  using Unsigned = std::uint32_t;
};
template <>
struct IntegersOfWidth<8> {
  using Signed = std::int64_t;
  using Unsigned = std::uint64_t;
};

// The lanes of a comparison's result: all ones or all zeros, as wide as the lanes compared.
template <class T>
struct MaskLane {
  using type = typename IntegersOfWidth<sizeof(T)>::Signed;
};

// The mask of lanes like V's. (Compilers differ in the integer type a comparison gives, so the
// comparisons below convert it to this one.)
template <class V>
using MaskOf = VecN<typename MaskLane<std::remove_cvref_t<decltype(V{}[0])>>::type, sizeof(V) / sizeof(V{}[0])>;

template <class D>
VIEWER_LANE_INLINE Vec<D> Set(D, typename D::Lane value) {
  return Vec<D>{} + value;
}
template <class D>
VIEWER_LANE_INLINE Vec<D> Zero(D) {
  return Vec<D>{};
}
// Lanes made one by one, with each lane's number known to the compiler (a lane written through a
// variable number goes through memory on some targets).
template <class D, class Make, int... L>
VIEWER_LANE_INLINE Vec<D> generateLanes(D, Make make, std::integer_sequence<int, L...>) {
  return Vec<D>{make(L)...};
}
// Lane i = make(i).
template <class D, class Make>
VIEWER_LANE_INLINE Vec<D> Generate(D d, Make make) {
  return generateLanes(d, make, std::make_integer_sequence<int, D::lanes>{});
}
// first, first + 1, ...
template <class D>
VIEWER_LANE_INLINE Vec<D> Iota(D d, typename D::Lane first) {
  return Generate(d, [first](int lane) { return static_cast<typename D::Lane>(first + lane); });
}
// Lane i = base[index[i]].
template <class D, class Index>
VIEWER_LANE_INLINE Vec<D> GatherIndex(D d, const typename D::Lane* base, Index index) {
  return Generate(d, [&](int lane) { return base[index[lane]]; });
}
template <class D, class Index, int... L>
VIEWER_LANE_INLINE void scatterLanes(Vec<D> v, typename D::Lane* base, Index index, std::integer_sequence<int, L...>) {
  ((base[index[L]] = v[L]), ...);
}
// base[index[i]] = lane i, in lane order.
template <class D, class Index>
VIEWER_LANE_INLINE void ScatterIndex(Vec<D> v, D, typename D::Lane* base, Index index) {
  scatterLanes<D>(v, base, index, std::make_integer_sequence<int, D::lanes>{});
}
template <class D>
VIEWER_LANE_INLINE Vec<D> LoadU(D, const typename D::Lane* from) {
  Vec<D> v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
template <class D>
VIEWER_LANE_INLINE void StoreU(Vec<D> v, D, typename D::Lane* to) {
  std::memcpy(to, &v, sizeof v);
}

// Integer lanes wrap, as the machine's adders do (a signed lane's overflow is no fault): signed
// lanes are worked as unsigned ones of their width.
template <class V>
struct WrappingOf {
  using Lane = std::remove_cvref_t<decltype(V{}[0])>;
  using type = std::conditional_t<std::is_integral_v<Lane>,
                                  VecN<typename IntegersOfWidth<sizeof(Lane)>::Unsigned, sizeof(V) / sizeof(Lane)>, V>;
};
template <class V, class Operation>
VIEWER_LANE_INLINE V wrapping(V a, V b, Operation operation) {
  using W = typename WrappingOf<V>::type;
  return __builtin_bit_cast(V, operation(__builtin_bit_cast(W, a), __builtin_bit_cast(W, b)));
}
template <class V>
VIEWER_LANE_INLINE V Add(V a, V b) {
  return wrapping(a, b, [](auto x, auto y) { return x + y; });
}
template <class V>
VIEWER_LANE_INLINE V Sub(V a, V b) {
  return wrapping(a, b, [](auto x, auto y) { return x - y; });
}
template <class V>
VIEWER_LANE_INLINE V Mul(V a, V b) {
  return wrapping(a, b, [](auto x, auto y) { return x * y; });
}
template <class V>
VIEWER_LANE_INLINE V Div(V a, V b) {
  return a / b;
}
template <class V>
VIEWER_LANE_INLINE MaskOf<V> Lt(V a, V b) {
  return __builtin_convertvector(a < b, MaskOf<V>);
}
template <class V>
VIEWER_LANE_INLINE MaskOf<V> Gt(V a, V b) {
  return __builtin_convertvector(a > b, MaskOf<V>);
}
template <class V>
VIEWER_LANE_INLINE MaskOf<V> Ge(V a, V b) {
  return __builtin_convertvector(a >= b, MaskOf<V>);
}
template <class V>
VIEWER_LANE_INLINE MaskOf<V> Eq(V a, V b) {
  return __builtin_convertvector(a == b, MaskOf<V>);
}
template <class V>
VIEWER_LANE_INLINE MaskOf<V> Ne(V a, V b) {
  return __builtin_convertvector(a != b, MaskOf<V>);
}
template <class M>
VIEWER_LANE_INLINE M And(M a, M b) {
  return a & b;
}
template <class M>
VIEWER_LANE_INLINE M Or(M a, M b) {
  return a | b;
}
// ~notA & b.
template <class M>
VIEWER_LANE_INLINE M AndNot(M notA, M b) {
  return ~notA & b;
}
template <class M>
VIEWER_LANE_INLINE M Not(M a) {
  return ~a;
}
// yes where mask is set, else no; the mask's lanes as wide as theirs.
template <class M, class V>
VIEWER_LANE_INLINE V IfThenElse(M mask, V yes, V no) {
  return mask ? yes : no;
}
template <class M, class V>
VIEWER_LANE_INLINE V IfThenElseZero(M mask, V yes) {
  return mask ? yes : V{};
}
template <class V>
VIEWER_LANE_INLINE V Min(V a, V b) {
  return a < b ? a : b;
}
template <class V>
VIEWER_LANE_INLINE V Max(V a, V b) {
  return a < b ? b : a;
}

// Lane by lane to the tag's type: between integers and floating point by the conversion C++ does
// (to integers by truncation; the value must fit), between single and double precision as a
// scalar cast rounds, between integers of other widths by keeping the low bits.
template <class D, class V>
VIEWER_LANE_INLINE Vec<D> ConvertTo(D, V v) {
#if VIEWER_LANES_SIMD128
  return simd128::convertLanes<Vec<D>>(v);
#else
  return __builtin_convertvector(v, Vec<D>);
#endif
}
// A mask for lanes of another width, as many of them.
template <class T, class M>
VIEWER_LANE_INLINE auto MaskFor(M mask) {
  constexpr int n = sizeof(M) / sizeof(mask[0]);
  return __builtin_convertvector(mask, VecN<typename MaskLane<T>::type, n>);
}

// The same bits as lanes of the tag's type.
template <class D, class V>
VIEWER_LANE_INLINE Vec<D> BitCast(D, V v) {
  static_assert(sizeof(V) == sizeof(Vec<D>));
  return fromRegister<Vec<D>>(v);
}
// The lower half of the lanes.
template <class V>
VIEWER_LANE_INLINE auto LowerHalf(V v) {
  using Lane = std::remove_cvref_t<decltype(v[0])>;
  return fromRegister<VecN<Lane, sizeof(V) / sizeof(Lane) / 2>>(v);
}
// The mask of lanes 0 to count - 1 (count from 0 to the lanes' number).
// (Counted in signed lanes: x86 compares only those in one instruction.)
template <class D>
VIEWER_LANE_INLINE MaskOf<Vec<D>> FirstN(D, int count) {
  using Signed = typename MaskLane<typename D::Lane>::type;
  const Simd<Signed, D::lanes> ds;
  return Lt(Iota(ds, 0), Set(ds, static_cast<Signed>(count)));
}
// Shifts by a constant, to the right arithmetic for signed lanes and logical for unsigned ones.
template <int bits, class V>
VIEWER_LANE_INLINE V ShiftLeft(V v) {
  return v << bits;
}
template <int bits, class V>
VIEWER_LANE_INLINE V ShiftRight(V v) {
  return v >> bits;
}

// Lanes of a narrower integer type, each held at its ends: saturating, as the narrowing
// instructions are (32 to 16 bits, 16 to 8 bits, signed or unsigned).
template <class D, class V>
VIEWER_LANE_INLINE Vec<D> DemoteTo(D, V v) {
  using To = typename D::Lane;
  using From = std::remove_cvref_t<decltype(v[0])>;
  static_assert(sizeof(V) / sizeof(From) == D::lanes && sizeof(To) < sizeof(From));
#if VIEWER_LANES_X86 || VIEWER_LANES_SIMD128
  if constexpr (sizeof(V) == 16 && narrowsInOne<To, From>) {
    return fromRegister<Vec<D>>(narrowPair<To, From>(v, v));
  }
#endif
  const V low = V{} + static_cast<From>(std::numeric_limits<To>::min());
  const V high = V{} + static_cast<From>(std::numeric_limits<To>::max());
  return __builtin_convertvector(Min(Max(v, low), high), Vec<D>);
}
// a's lanes then b's, each narrowed as DemoteTo narrows it.
template <class D, class V>
VIEWER_LANE_INLINE Vec<D> OrderedDemote2To(D, V a, V b) {
  using To = typename D::Lane;
  using From = std::remove_cvref_t<decltype(a[0])>;
  constexpr int half = sizeof(V) / sizeof(From);
  static_assert(2 * half == D::lanes);
#if VIEWER_LANES_X86 || VIEWER_LANES_SIMD128
  if constexpr (sizeof(V) == 16 && narrowsInOne<To, From>) {
    return fromRegister<Vec<D>>(narrowPair<To, From>(a, b));
  }
#endif
  const Simd<To, half> dHalf;
  const Vec<decltype(dHalf)> halves[2] = {DemoteTo(dHalf, a), DemoteTo(dHalf, b)};
  return fromRegister<Vec<D>>(halves);
}

// The floor of floats below 2^31 in magnitude: truncation, one less where that rounded up.
template <int N>
VIEWER_LANE_INLINE VecN<std::int32_t, N> FloorToInt(VecN<float, N> value) {
  const auto truncated = __builtin_convertvector(value, VecN<std::int32_t, N>);
  return truncated + (value < __builtin_convertvector(truncated, VecN<float, N>));
}

// The floor of floats at most 2^22 in magnitude, as FloorToInt gives it. WebAssembly's conversion to
// integers saturates, which takes x86 several instructions; there the floor is taken as a float and
// moved to the low bits by the one addition that leaves it exact, 1.5 * 2^23.
template <int N>
VIEWER_LANE_INLINE VecN<std::int32_t, N> FloorToSmallInt(VecN<float, N> value) {
#if VIEWER_LANES_SIMD128
  if constexpr (N % 4 == 0) {
    VecN<std::int32_t, N> out;
    for (int q = 0; q < N / 4; ++q) {
      v128_t v;
      std::memcpy(&v, reinterpret_cast<const char*>(&value) + 16 * q, sizeof v);
      const v128_t shifted = wasm_f32x4_add(wasm_f32x4_floor(v), wasm_f32x4_splat(12582912.0f));
      const v128_t whole = wasm_i32x4_sub(shifted, wasm_i32x4_splat(0x4B400000));
      std::memcpy(reinterpret_cast<char*>(&out) + 16 * q, &whole, sizeof whole);
    }
    return out;
  }
#endif
  return FloorToInt<N>(value);
}

// Round to nearest, ties to even, by the one addition that leaves no fraction: exact below 2^51
// in magnitude; larger values, infinities and NaN come out far from any 16-bit value, as
// nearbyint's do.
template <int N>
VIEWER_LANE_INLINE VecN<double, N> Round(VecN<double, N> value) {
  const double shift = 6755399441055744.0;  // 1.5 * 2^52
  return (value + shift) - shift;
}

// The magnitude, as std::fabs gives it: the sign bit cleared (so -0 and NaNs come out positive).
template <class V>
VIEWER_LANE_INLINE V Abs(V v) {
  using Bits = MaskOf<V>;
  Bits bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= ~(Bits{} + std::numeric_limits<std::remove_cvref_t<decltype(bits[0])>>::min());
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Bit i set where lane i of the mask is.
template <class M>
VIEWER_LANE_INLINE unsigned BitsFromMask(M mask) {
  constexpr int n = sizeof(M) / sizeof(mask[0]);
#if VIEWER_LANES_X86 && defined(__AVX512F__)
  if constexpr (n == 16 && sizeof(mask[0]) == 4) {
    __m512i m;
    std::memcpy(&m, &mask, sizeof m);
    return _mm512_cmplt_epi32_mask(m, _mm512_setzero_si512());
  }
#endif
#if VIEWER_LANES_X86 && defined(__AVX__)
  if constexpr (n == 8 && sizeof(mask[0]) == 4) {
    __m256 m;
    std::memcpy(&m, &mask, sizeof m);
    return static_cast<unsigned>(_mm256_movemask_ps(m));
  }
#endif
#if VIEWER_LANES_X86
  if constexpr (n == 4 && sizeof(mask[0]) == 4) {
    __m128 m;
    std::memcpy(&m, &mask, sizeof m);
    return static_cast<unsigned>(_mm_movemask_ps(m));
  }
  if constexpr (n == 16 && sizeof(mask[0]) == 1) {
    return static_cast<unsigned>(_mm_movemask_epi8(toX86(mask)));
  }
  if constexpr (n == 8 && sizeof(mask[0]) == 2) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(toX86(mask), _mm_setzero_si128())));
  }
#endif
#if VIEWER_LANES_SIMD128
  if constexpr (n == 16 && sizeof(mask[0]) == 1) return wasm_i8x16_bitmask(toSimd128(mask));
  if constexpr (n == 8 && sizeof(mask[0]) == 2) return wasm_i16x8_bitmask(toSimd128(mask));
  if constexpr (n % 4 == 0 && sizeof(mask[0]) == 4) {
    unsigned bits = 0;
    for (int q = 0; q < n / 4; ++q) {
      v128_t m;
      std::memcpy(&m, reinterpret_cast<const char*>(&mask) + 16 * q, sizeof m);
      bits |= static_cast<unsigned>(wasm_i32x4_bitmask(m)) << (4 * q);
    }
    return bits;
  }
#endif
  unsigned bits = 0;
  for (int i = 0; i < n; ++i) bits |= (mask[i] != 0 ? 1u : 0u) << i;
  return bits;
}
template <class M>
VIEWER_LANE_INLINE bool AllFalse(M mask) {
  // Masks of narrow lanes by any bit of the register (the wider lanes' as they were).
#if VIEWER_LANES_X86
  if constexpr (sizeof(M) == 16 && sizeof(mask[0]) < 4) return _mm_movemask_epi8(toX86(mask)) == 0;
#endif
#if VIEWER_LANES_SIMD128
  if constexpr (sizeof(M) == 16 && sizeof(mask[0]) < 4) return !wasm_v128_any_true(toSimd128(mask));
#endif
  return BitsFromMask(mask) == 0;
}
template <class M>
VIEWER_LANE_INLINE bool AllTrue(M mask) {
  constexpr int n = sizeof(M) / sizeof(mask[0]);
#if VIEWER_LANES_X86
  // Every byte of a whole register's mask, whatever its lanes.
  if constexpr (sizeof(M) == 16) return _mm_movemask_epi8(toX86(mask)) == 0xFFFF;
#endif
#if VIEWER_LANES_SIMD128
  if constexpr (sizeof(M) == 16) return wasm_i8x16_all_true(toSimd128(mask));
#endif
  return BitsFromMask(mask) == (n == 32 ? ~0u : (1u << n) - 1);
}

#undef VIEWER_LANE_INLINE

}  // namespace VIEWER_LANE_TARGET
}  // namespace sv::lanes
