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

// With 16 lanes, the kernels that gather (depth keys look up corners, vertex shades their faces)
// measured faster at 8 on the processor the 16 were measured on: 16 lanes there take 12-25 %
// longer at 4 000 faces and more. The rest, and the face batch's groups, take 16.
LaneKernels mixed(const LaneKernels& wide, const LaneKernels& gathering) {
  LaneKernels k = wide;
  k.keyFaces = gathering.keyFaces;
  k.averageShades = gathering.averageShades;
  return k;
}

// The widest this processor has, or the one VIEWER_LANES names (for measuring one width against
// another in the programs themselves).
const LaneKernels& widest() {
  static const LaneKernels* const chosen = [] {
    if (const char* text = std::getenv("VIEWER_LANES")) {
      if (const LaneKernels* k = kernelsOf(std::atoi(text))) return k;
    }
    if (const LaneKernels* k16 = kernelsOf(16)) {
      if (const LaneKernels* k8 = kernelsOf(8)) {
        static const LaneKernels both = mixed(*k16, *k8);
        return &both;
      }
      return k16;
    }
    if (const LaneKernels* k8 = kernelsOf(8)) return k8;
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
