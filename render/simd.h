// Which intrinsics the depth sort's helpers take: SSE2 on x86 (every x86-64 has them), WebAssembly
// SIMD128, or plain C++ elsewhere and when VIEWER_PLAIN_CPP is defined. Every other kernel is written
// once over the lane type (render/lanes.h).
#pragma once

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
