// What the face lanes work on: a face as the drawing takes it, and a batch of them side by side,
// one to a lane, with the spans the lanes work out for each (render/lane_kernels.cpp).
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

// Faces with at most this many rows go through the face lanes.
inline constexpr int faceLaneRows = 8;

// A face of the draw list as the drawing takes it, its corners looked up once: how many rows it
// spans below its top row, and its corners' rows, columns and shades, and whether any of them is
// off range this frame.
struct DrawnFace {
  std::int16_t face, rows;
  std::int16_t r[3], x[3];
  float s[3];
  std::int32_t off;
};

inline DrawnFace drawnFace(const MeshStore& store, int face, int rows, int v1, int v2, int v3) {
  DrawnFace f;
  f.face = static_cast<std::int16_t>(face);
  f.rows = static_cast<std::int16_t>(rows);
  const int v[3] = {v1, v2, v3};
  f.off = 0;
  for (int c = 0; c < 3; ++c) {
    f.r[c] = store.screenY[v[c]];
    f.x[c] = store.screenX[v[c]];
    f.s[c] = store.vertShade[v[c]];
    f.off |= store.offRange[v[c]];
  }
  return f;
}

// Faces side by side, one to a slot, and for each the spans of its rows, as the edge walker and the
// span fill would make them.
struct FaceSetUp {
  static constexpr int size = 64;  // a whole number of groups at every width

  // The target and the band drawn, for the whole batch.
  float acceptTop, acceptBottom;
  RowBand band;

  // By slot: the corners' rows, columns and shades, and whether any corner is off range.
  alignas(64) std::int32_t r[3][size];
  alignas(64) std::int32_t x[3][size];
  alignas(64) std::int32_t off[size];
  alignas(64) float s[3][size];

  // By slot: the first row set up (the top row, or the one below where the top is one corner and
  // so has no span), and the rows that have a span (bit k: row top + k).
  alignas(64) std::int32_t top[size];
  alignas(64) std::int32_t rowBits[size];
  // By row below the first, then slot: the span's ends, and its shade at the left end and its step.
  alignas(64) std::int32_t left[faceLaneRows][size], right[faceLaneRows][size];
  alignas(64) float start[faceLaneRows][size], step[faceLaneRows][size];

  void put(int slot, const DrawnFace& f) {
    for (int c = 0; c < 3; ++c) r[c][slot] = f.r[c], x[c][slot] = f.x[c], s[c][slot] = f.s[c];
    off[slot] = f.off;
  }
  // A lane without a face: a copy of one with a face, marked off.
  void pad(int model, int slot) {
    for (int c = 0; c < 3; ++c) r[c][slot] = r[c][model], x[c][slot] = x[c][model], s[c][slot] = s[c][model];
    off[slot] = 1;
  }
};

}  // namespace sv
