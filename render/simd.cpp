// Which instruction sets this processor offers, asked once.
#include "render/simd.h"

#include <atomic>

namespace sv::simd {

namespace {

bool processorHasAvx2() {
#if VIEWER_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool>& allowed() {
  static std::atomic<bool> flag{true};
  return flag;
}

}  // namespace

// The processor's answer is kept from the first call, but the flag is read each time: allowAvx2
// takes effect later too, yet cannot turn on what the processor lacks.
bool avx2Usable() {
  static const bool present = processorHasAvx2();
  return present && allowed().load(std::memory_order_relaxed);
}

void allowAvx2(bool allowedNow) { allowed().store(allowedNow, std::memory_order_relaxed); }

}  // namespace sv::simd
