// The one place that picks the lane width: the widest this processor has, asked once.
#include <atomic>
#include <cstdlib>

#include "render/lane_kernels.h"

namespace sv {

extern const LaneKernels laneKernels4;
#if VIEWER_WIDE_LANES
extern const LaneKernels laneKernels8;
extern const LaneKernels laneKernels16;
#endif

namespace lanes {

namespace {

const LaneKernels* kernelsOf(int width) {
#if VIEWER_WIDE_LANES
  __builtin_cpu_init();
  if (width == 8) return __builtin_cpu_supports("avx2") ? &laneKernels8 : nullptr;
  if (width == 16) return __builtin_cpu_supports("avx512f") ? &laneKernels16 : nullptr;
#endif
  return width == 4 ? &laneKernels4 : nullptr;
}

// The widest this processor has, or the narrower one VIEWER_LANES names (for measuring one width
// against another in the programs themselves).
const LaneKernels& widest() {
  static const LaneKernels* const chosen = [] {
    if (const char* text = std::getenv("VIEWER_LANES")) {
      if (const LaneKernels* k = kernelsOf(std::atoi(text))) return k;
    }
    for (int width : {16, 8}) {
      if (const LaneKernels* k = kernelsOf(width)) return k;
    }
    return &laneKernels4;
  }();
  return *chosen;
}

std::atomic<const LaneKernels*> forced{nullptr};

}  // namespace

const LaneKernels& kernels() {
  const LaneKernels* k = forced.load(std::memory_order_relaxed);
  return k != nullptr ? *k : widest();
}

bool widthUsable(int width) { return kernelsOf(width) != nullptr; }

void forceWidth(int width) { forced.store(width == 0 ? nullptr : kernelsOf(width), std::memory_order_relaxed); }

}  // namespace lanes
}  // namespace sv
