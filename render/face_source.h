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

// The faces at draw-list positions position(0), ..., position(count - 1) that can put a pixel in
// band, in that order, each handed to sink as the drawing takes it.
template <class Positions, class Sink>
[[gnu::always_inline]] inline void forEachDrawnFace(const MeshStore& store, RowBand band, int count, Positions position,
                                                    Sink&& sink) {
  // Slots 0..3 of a face's corners in one word, slot 0 masked off.
  const auto cornersOf = [&](int face) {
    std::uint64_t word;
    std::memcpy(&word, &store.polyVert[face * polyVertSlots], sizeof word);
    return word >> 16;
  };
  std::uint64_t lastCorners = ~std::uint64_t{0};
  for (int k = 0; k < count; ++k) {
    const int face = store.drawList[position(k)];
    // A face with the same corners as the one drawn just before it writes the same values to the
    // same pixels again (a file may repeat one face thousands of times): it changes nothing.
    const std::uint64_t corners = cornersOf(face);
    if (corners == lastCorners) continue;
    lastCorners = corners;
    const int v1 = store.corner(face, 1), v2 = store.corner(face, 2), v3 = store.corner(face, 3);
    const int r1 = store.screenY[v1], r2 = store.screenY[v2], r3 = store.screenY[v3];
    // Chosen, not branched on: which corner is the top is no pattern a predictor learns.
    int top = r2 < r1 ? r2 : r1, bottom = r2 < r1 ? r1 : r2;
    top = r3 < top ? r3 : top;
    bottom = bottom < r3 ? r3 : bottom;
    if (bottom < band.first || top > band.last) continue;
    // A tall face is drawn on its own from the store; its corners are not needed here.
    const int rows = std::min(bottom - top, faceLaneRows);
    sink(drawnFace(store, face, rows, v1, v2, v3));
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

}  // namespace raster

// Farthest first: the list is in ascending depth, so it is drawn from its end. Short faces go
// through the face lanes several at a time; a taller one is drawn on its own, in turn.
template <PixelTarget Target>
void drawVisibleFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band = {}) {
  const int last = store.visibleCount;
  auto source = [&](auto&& sink) {
    raster::forEachDrawnFace(
        store, band, last, [last](int k) { return last - k; }, sink);
  };
  raster::drawFrom(store, render, target, band, source);
}

// The same for the draw-list positions given, in the order given: for a band of rows, the faces
// that reach into it.
template <PixelTarget Target>
void drawListedFaces(const MeshStore& store, RenderState& render, Target& target, RowBand band,
                     const std::int16_t* positions, int count) {
  auto source = [&](auto&& sink) {
    raster::forEachDrawnFace(
        store, band, count, [positions](int k) { return positions[k]; }, sink);
  };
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
