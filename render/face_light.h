// The face light and the culling term, written once for one face (double and float) and for lanes
// of faces (vectors of them): the plain loop, the tuned loop and every lane width share them.
#pragma once

#include <type_traits>

#include "render/render_state.h"
#if defined(__wasm_simd128__)
#include "render/simd128_convert.h"
#endif

namespace sv {

// The light's weights on the normal's components: only n'x + n'z and n'y of the rotated normal
// are needed, the light being (1, 1, 1).
struct FaceLight {
  double ax, ay, az, bx, by, bz;
  explicit FaceLight(const RenderState& render)
      : ax(static_cast<double>(render.matrix(1, 1)) + render.matrix(1, 3)),
        ay(static_cast<double>(render.matrix(2, 1)) + render.matrix(2, 3)),
        az(static_cast<double>(render.matrix(3, 1)) + render.matrix(3, 3)),
        bx(render.matrix(1, 2)),
        by(render.matrix(2, 2)),
        bz(render.matrix(3, 2)) {}
};

namespace light {

// A double (or lanes of them) as single precision, rounded as a scalar cast rounds.
template <class Single, class Double>
inline Single single(Double value) {
  if constexpr (std::is_floating_point_v<Double>) {
    return static_cast<Single>(value);
  } else {
#if defined(__wasm_simd128__)
    return simd128::convertLanes<Single>(value);
#else
    return __builtin_convertvector(value, Single);
#endif
  }
}

// A float (or lanes of them) in double, exactly.
template <class Double, class Single>
inline Double wide(Single value) {
  if constexpr (std::is_floating_point_v<Single>) {
    return static_cast<Double>(value);
  } else {
#if defined(__wasm_simd128__)
    return simd128::convertLanes<Double>(value);
#else
    return __builtin_convertvector(value, Double);
#endif
  }
}

// The two terms of a face's light from its normal in double: a = n'x + n'z and the culling term
// b = n'y, each rounded to single precision.
template <class Single, class Double>
inline void terms(const FaceLight& w, Double nx, Double ny, Double nz, Single& a, Single& b) {
  a = single<Single>(w.ax * nx + w.ay * ny + w.az * nz);
  b = single<Single>(w.bx * nx + w.by * ny + w.bz * nz);
}

// The face's shade from the terms, in double, held at maxShade above and at 0 below (a -0 or NaN
// stays as it is, as the comparisons leave it).
template <class Single, class Double>
inline Single shade(Single a, Single b, float maxShade) {
  Single s = single<Single>((wide<Double>(a) + wide<Double>(b)) * maxShade);
  s = s > maxShade ? Single{} + maxShade : s;
  s = s < 0.0f ? Single{} : s;
  return s;
}

// The face is seen where its culling term is not negative.
template <class Single>
inline auto seen(Single b) {
  return b >= 0.0f;
}

}  // namespace light
}  // namespace sv
