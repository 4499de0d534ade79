// The face batch: short faces set up side by side in the lanes (render/lane_kernels.cpp), a group of
// lanes at a time, then their spans filled face by face, row by row, in the order they came.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render/face_lanes.h"
#include "render/lane_kernels.h"
#include "render/pixel_target.h"
#include "render/spans.h"

namespace sv {

namespace raster {

// For each set of rows (bit k: row k), those rows in ascending order, one to a byte.
inline constexpr auto rowsOfBits = [] {
  std::array<std::uint64_t, 256> rows{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    int n = 0;
    for (int k = 0; k < 8; ++k) {
      if (bits >> k & 1) rows[bits] |= static_cast<std::uint64_t>(k) << (8 * n++);
    }
  }
  return rows;
}();
static_assert(faceLaneRows == 8);
// How many rows each set holds.
inline constexpr auto rowCounts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned bits = 0; bits < 256; ++bits) counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
  return counts;
}();

}  // namespace raster

// Faces of fewer than faceLaneRows rows, a batch at a time. Short faces take slots from the front,
// tall ones from the back, so that the faces of a group of lanes mostly end near the same row and
// few lanes idle.
template <PixelTarget Target>
struct FaceBatch {
  static constexpr int size = FaceSetUp::size;
  static constexpr int shortRows = 2;  // most faces of a mesh at rest on the screen

  FaceBatch() : kernels(lanes::kernels()) {
    in.acceptTop = Target::acceptTop;
    in.acceptBottom = Target::acceptBottom;
  }

  // Where the next faces go: held apart while a loop adds faces, so that the batch's own stores
  // into its slots do not make the compiler read them again at every face.
  struct Ends {
    int count, front, back;
    bool full() const { return front > back; }
  };
  Ends ends() const { return {count, front, back}; }
  void keep(const Ends& at) { count = at.count, front = at.front, back = at.back; }

  bool full() const { return ends().full(); }
  // A face of 0..faceLaneRows - 1 rows below its top row; one on a single row is never drawn, only
  // written where the next face goes. Without a branch: which end a face takes, and whether it is
  // kept, is no pattern a predictor learns.
  void add(const DrawnFace& f, Ends& at) {
    const int rows = f.rows;
    // (Sign bits, not comparisons, which the compiler may turn back into branches.)
    const int isShort = 1 + ((shortRows - rows) >> 31), kept = (-rows >> 31) & 1;
    const int slot = (at.front & -isShort) | (at.back & (isShort - 1));
    in.put(slot, f);
    slotOf[at.count] = slot;
    at.count += kept;
    at.front += isShort & kept;
    at.back -= (1 - isShort) & kept;
  }
  void add(const DrawnFace& f) {
    Ends at = ends();
    add(f, at);
    keep(at);
  }

  void draw(Target& target, RowBand band) {
    if (count == 0) return;
    in.band = band;
    const int lanes = kernels.width;
    // Groups of slots that hold a face; slots front..back hold none and are padded.
    for (int first = 0; first < size; first += lanes) {
      const int last = first + lanes - 1;
      if (first >= front && last <= back) continue;
      const int model = first < front ? first : back + 1;
      for (int slot = std::max(first, front); slot <= std::min(last, back); ++slot) in.pad(model, slot);
      kernels.setUpFaces(in, first);
    }
    // The spans in the order the faces came, each face's from its first row down, listed without a
    // branch (the number of spans a face has is no pattern a predictor learns).
    int spans = 0;
    for (int i = 0; i < count; ++i) {
      const int slot = slotOf[i];
      const auto rows = static_cast<unsigned>(in.rowBits[slot]);
      const std::uint64_t below = raster::rowsOfBits[rows];
      std::memcpy(spanRow + spans, &below, sizeof below);
      for (int k = 0; k < faceLaneRows; ++k) spanSlot[spans + k] = static_cast<std::uint8_t>(slot);
      spans += raster::rowCounts[rows];
    }
    // The usual runs by a loop of their own that calls nothing (WebAssembly engines otherwise keep
    // its values in memory, for the call), any other span by fillRun between.
    for (int n = fillShortRuns(target, 0, spans); n < spans; n = fillShortRuns(target, n + 1, spans)) {
      const int slot = spanSlot[n], k = spanRow[n];
      raster::fillRun(target, in.top[slot] + k, in.left[k][slot], in.start[k][slot], in.step[k][slot],
                      in.right[k][slot]);
    }
    count = 0, front = 0, back = size - 1;
  }

 private:
  // Spans n.. up to the first that is not a usual run, or to end: returns where they stop.
  [[gnu::noinline]] int fillShortRuns(Target& target, int n, int end) {
    for (; n < end; ++n) {
      const int slot = spanSlot[n], k = spanRow[n];
      if (!raster::fillShortRun(target, in.top[slot] + k, in.left[k][slot], in.start[k][slot], in.step[k][slot],
                                in.right[k][slot])) {
        break;
      }
    }
    return n;
  }

  const LaneKernels& kernels;
  int count = 0, front = 0, back = size - 1;
  int slotOf[size];
  FaceSetUp in;
  // The spans in drawing order: slot and row below the first set up (room for a whole face's
  // eight past the last).
  std::uint8_t spanSlot[size * faceLaneRows + faceLaneRows];
  std::uint8_t spanRow[size * faceLaneRows + faceLaneRows];
};

}  // namespace sv
