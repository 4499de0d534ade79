// Shared pieces of the renderer tests: a machine on the headless display, a store sized by
// hand, and a pixel target that records every put.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/display/headless.h"
#include "platform/machine.h"
#include "render/render_state.h"

namespace svtest {

struct HeadlessMachine {
  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
};

// Every array of the store for the given counts, including the draw list.
inline sv::MeshStore makeStore(int points, int polys) {
  sv::MeshStore store;
  sv::allocateMeshStore(store, static_cast<float>(points), static_cast<float>(polys));
  sv::allocateDrawList(store);
  return store;
}

// The renderer's row tables and rotation matrix, all zero (no sine table).
inline sv::RenderState makeRender() {
  sv::RenderState render;
  sv::allocateRasterTables(render);
  return render;
}

struct Put {
  int column, row, value;
  bool operator==(const Put&) const = default;
};

// Accepts faces strictly between rows Top and Bottom and holds columns First to Last.
template <int Top, int Bottom, int First, int Last>
struct RecordingTarget {
  static constexpr float acceptTop = Top;
  static constexpr float acceptBottom = Bottom;
  static constexpr int firstColumn = First;
  static constexpr int lastColumn = Last;

  std::vector<Put> puts;
  friend void putPixel(RecordingTarget& target, int column, int row, std::int16_t value) {
    target.puts.push_back({column, row, value});
  }

  // The value left at a pixel: the last put there.
  std::optional<int> at(int column, int row) const {
    std::optional<int> value;
    for (const Put& p : puts) {
      if (p.column == column && p.row == row) value = p.value;
    }
    return value;
  }
};

// shadeview's limits.
using ScreenRecorder = RecordingTarget<0, 200, 0, 319>;
// The same rows, every 16-bit column: what the span loop gives before any column is dropped.
using UnclippedRecorder = RecordingTarget<0, 200, -32768, 32767>;

}  // namespace svtest
