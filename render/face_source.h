// The face source and its dispatch: the faces of the draw list that can put a pixel in a band, in
// drawing order, each to the face batch or, when tall, to the edge walker.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mesh/mesh_store.h"
#include "render/edge_walker.h"
#include "render/face_batch.h"
#include "render/face_lanes.h"
#include "render/pixel_target.h"
#include "render/render_state.h"

namespace sv {

namespace raster {

// A face's corners, slots 1..3, 16 bits each from the lowest.
[[gnu::always_inline]] inline std::uint64_t cornersOf(const MeshStore& store, int face) {
  std::uint64_t word;
  std::memcpy(&word, &store.polyVert[face * polyVertSlots], sizeof word);
  return word >> 16;
}

struct RowSpan {
  int top, bottom;
};
// Chosen, not branched on: which corner is the top is no pattern a predictor learns.
[[gnu::always_inline]] inline RowSpan rowSpanOf(int r1, int r2, int r3) {
  int top = r2 < r1 ? r2 : r1, bottom = r2 < r1 ? r1 : r2;
  top = r3 < top ? r3 : top;
  bottom = bottom < r3 ? r3 : bottom;
  return {top, bottom};
}

// The face of the draw list given, as the drawing takes it, when it can put a pixel in band.
[[gnu::always_inline]] inline bool takeFace(const MeshStore& store, RowBand band, int face, std::uint64_t& lastCorners,
                                            DrawnFace& taken) {
  // A face with the same corners as the one drawn just before it writes the same values to the
  // same pixels again (a file may repeat one face thousands of times): it changes nothing.
  const std::uint64_t corners = cornersOf(store, face);
  if (corners == lastCorners) return false;
  lastCorners = corners;
  const int v1 = store.corner(face, 1), v2 = store.corner(face, 2), v3 = store.corner(face, 3);
  const auto [top, bottom] = rowSpanOf(store.screenY[v1], store.screenY[v2], store.screenY[v3]);
  if (bottom < band.first || top > band.last) return false;
  // A tall face is drawn on its own from the store; its corners are not needed here.
  taken = drawnFace(store, face, std::min(bottom - top, faceLaneRows), v1, v2, v3);
  return true;
}

// The faces at draw-list positions position(0), ..., position(count - 1) that can put a pixel in
// band, in that order, each handed to sink as the drawing takes it.
template <class Positions, class Sink>
[[gnu::always_inline]] inline void forEachDrawnFace(const MeshStore& store, RowBand band, int count, Positions position,
                                                    Sink&& sink) {
  std::uint64_t lastCorners = ~std::uint64_t{0};
  for (int k = 0; k < count; ++k) {
    DrawnFace f;
    if (takeFace(store, band, store.drawList[position(k)], lastCorners, f)) sink(f);
  }
}

// Where a list is long, its faces are mostly small on the screen and many are on a single row:
// the same faces found first, a run at a time and without a branch on any face, then handed over.
// Finding them apart keeps that loop short (its reads in flight for many faces at once) and
// spares the faces never drawn their hand-over; on a short list it costs more than it saves.
inline constexpr int stagedFrom = 4096;

// The faces of positions first..end-1 that can put a pixel in band, and are not on a single row,
// found without a branch on any face: each one's number and rows below its top (faceLaneRows for a
// tall one) in faceRows, its corners in cornerWord; returns how many. A loop of its own, without
// the hand-over's calls, so that it keeps its values in registers.
template <class Positions>
[[gnu::noinline]] int findDrawnFaces(const MeshStore& store, RowBand band, int first, int end, Positions position,
                                     std::uint64_t& lastCorners, std::uint32_t* faceRows, std::uint64_t* cornerWord) {
  int found = 0;
  std::uint64_t last = lastCorners;
  for (int k = first; k < end; ++k) {
    const int face = store.drawList[position(k)];
    const std::uint64_t corners = cornersOf(store, face);
    const bool repeated = corners == last;
    last = corners;
    const auto [top, bottom] = rowSpanOf(store.screenY[static_cast<std::int16_t>(corners)],
                                         store.screenY[static_cast<std::int16_t>(corners >> 16)],
                                         store.screenY[static_cast<std::int16_t>(corners >> 32)]);
    faceRows[found] =
        static_cast<std::uint32_t>(face) | static_cast<std::uint32_t>(std::min(bottom - top, faceLaneRows)) << 16;
    cornerWord[found] = corners;
    found += !repeated & (bottom >= band.first) & (top <= band.last) & (bottom != top);
  }
  lastCorners = last;
  return found;
}

// What forEachDrawnFace hands over, found a run at a time by findDrawnFaces first.
template <class Positions, class Sink>
[[gnu::always_inline]] inline void forEachDrawnFaceStaged(const MeshStore& store, RowBand band, int count,
                                                          Positions position, Sink&& sink) {
  constexpr int run = 64;
  std::uint32_t faceRows[run];
  std::uint64_t cornerWord[run];
  std::uint64_t lastCorners = ~std::uint64_t{0};
  for (int first = 0; first < count; first += run) {
    const int found =
        findDrawnFaces(store, band, first, std::min(count, first + run), position, lastCorners, faceRows, cornerWord);
    for (int i = 0; i < found; ++i) {
      const std::uint64_t corners = cornerWord[i];
      sink(drawnFace(store, static_cast<int>(faceRows[i] & 0xFFFF), static_cast<int>(faceRows[i] >> 16),
                     static_cast<std::int16_t>(corners), static_cast<std::int16_t>(corners >> 16),
                     static_cast<std::int16_t>(corners >> 32)));
    }
  }
}

// One face: faces of fewer than faceLaneRows rows go to the batch, which draws them when full and
// before any taller face, drawn on its own, in turn.
template <PixelTarget Target, class Batch>
[[gnu::always_inline]] inline void drawFace(Batch& batch, const MeshStore& store, RenderState& render, Target& target,
                                            RowBand band, const DrawnFace& f) {
  if (f.rows < faceLaneRows) {
    batch.add(f);
    if (batch.full()) batch.draw(target, band);
    return;
  }
  batch.draw(target, band);
  drawGouraudTriangle(store, render, target, f.face, band);
}

// The faces a source hands over (source(sink) calls sink for each, in drawing order).
template <PixelTarget Target, class Batch, class Source>
[[gnu::always_inline]] inline void drawWith(Batch& batch, const MeshStore& store, RenderState& render, Target& target,
                                            RowBand band, Source& source) {
  // Inlined into the source's loop: clang, for WebAssembly, otherwise calls it once a face.
  source([&](const DrawnFace& f) __attribute__((always_inline)) { drawFace(batch, store, render, target, band, f); });
  batch.draw(target, band);
}

template <PixelTarget Target, class Source>
void drawFrom(const MeshStore& store, RenderState& render, Target& target, RowBand band, Source& source) {
  FaceBatch<Target> batch;
  drawWith(batch, store, render, target, band, source);
}

// The faces at positions position(0), ..., position(count - 1) drawn as drawFace draws them, the
// batch filled by a loop of its own that calls nothing: WebAssembly engines otherwise keep the
// loop's values in memory, not registers, for the calls that draw.
template <PixelTarget Target, class Positions>
void drawPositions(const MeshStore& store, RenderState& render, Target& target, RowBand band, int count,
                   Positions position) {
  FaceBatch<Target> batch;
  std::uint64_t lastCorners = ~std::uint64_t{0};
  for (int k = 0; k < count;) {
    DrawnFace f;
    bool tall = false;
    auto ends = batch.ends();
    for (; k < count; ++k) {
      if (!takeFace(store, band, store.drawList[position(k)], lastCorners, f)) continue;
      if (f.rows >= faceLaneRows) {
        tall = true;
        ++k;
        break;
      }
      batch.add(f, ends);
      if (ends.full()) {
        ++k;
        break;
      }
    }
    batch.keep(ends);
    batch.draw(target, band);
    if (tall) drawGouraudTriangle(store, render, target, f.face, band);
  }
}

}  // namespace raster

// Farthest first: the list is in ascending depth, so it is drawn from its end. Short faces go
// through the face lanes several at a time; a taller one is drawn on its own, in turn.
template <PixelTarget Target>
void drawVisibleFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band = {}) {
  const int last = store.visibleCount;
  const auto position = [last](int k) { return last - k; };
  if (last < raster::stagedFrom) {
    raster::drawPositions(store, render, target, band, last, position);
    return;
  }
  auto source = [&](auto&& sink) { raster::forEachDrawnFaceStaged(store, band, last, position, sink); };
  raster::drawFrom(store, render, target, band, source);
}

// The same for the draw-list positions given, in the order given: for a band of rows, the faces
// that reach into it.
template <PixelTarget Target>
void drawListedFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band,
                     const std::int16_t* positions, int count) {
  const auto position = [positions](int k) { return positions[k]; };
  if (count < raster::stagedFrom) {
    raster::drawPositions(store, render, target, band, count, position);
    return;
  }
  auto source = [&](auto&& sink) { raster::forEachDrawnFaceStaged(store, band, count, position, sink); };
  raster::drawFrom(store, render, target, band, source);
}

// This frame's faces as the drawing takes them, farthest first, into faces (room for every listed
// face); returns how many. What drawVisibleFaces does before it draws, done apart so that another
// thread can do it.
inline int takeVisibleFaces(const MeshStore& store, DrawnFace* faces) {
  const int last = store.visibleCount;
  int count = 0;
  raster::forEachDrawnFace(
      store, RowBand{}, last, [last](int k) { return last - k; }, [&](const DrawnFace& f) { faces[count++] = f; });
  return count;
}

// The faces takeVisibleFaces gave, drawn as drawVisibleFaces draws them (the store for the faces
// too tall for the lanes).
template <PixelTarget Target>
void drawTakenFaces(const MeshStore& store, RenderState& render, Target& target, const DrawnFace* faces, int count) {
  auto source = [&](auto&& sink) {
    for (int k = 0; k < count; ++k) sink(faces[k]);
  };
  raster::drawFrom(store, render, target, RowBand{}, source);
}

}  // namespace sv
