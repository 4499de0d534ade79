// A pass's steps in parts, and the picture in bands of rows.
#include "driver/banded_pass.h"

#include <algorithm>
#include <utility>

#include "render/transform.h"

namespace sv {

// Threads depart from the single thread a pass was written for; from this size each of them works
// a part of the vertices, the faces, the draw list or the rows, every part the same whatever the
// thread. Below it, handing the parts of one step over costs more than it saves (the look-ahead
// takes such meshes instead).
namespace {

constexpr int threadedFrom = 6000;          // faces
constexpr int threadedVerticesFrom = 3000;  // and vertices (bands share out rows by vertices)
constexpr int partsPerThread = 2;           // parts of the vertices, faces and draw list
constexpr int mostBands = 64;               // bands of rows, one a thread

// Part p of n of the positions first..last.
std::pair<int, int> part(int p, int n, int first, int last) {
  const long long size = last - first + 1;
  return {first + static_cast<int>(size * p / n), first + static_cast<int>(size * (p + 1) / n) - 1};
}

}  // namespace

bool BandedPass::suits(const MeshStore& store) {
  return store.nPolys >= threadedFrom && store.nPoints >= threadedVerticesFrom;
}

BandedPass::BandedPass(int threads, const MeshStore& store) : pool_(std::min(threads, mostBands)) {
  if (!started()) return;
  const auto faces = static_cast<std::size_t>(store.polyBound) + 1;
  const auto parts = static_cast<std::size_t>(pool_.threads() * partsPerThread);
  const auto bands = static_cast<std::size_t>(pool_.threads());
  seenInPart_.assign(faces, 0);
  partSeen_.assign(parts, 0);
  partFrom_.assign(parts, 0);
  rowVertices_.assign(parts * spanRows, 0);
  bandFirst_.assign(bands, 0);
  bandLast_.assign(bands, 0);
  bandOfRow_.assign(spanRows, 0);
  binned_.assign(bands * faces, 0);
  binCount_.assign(parts * bands, 0);
  bandRender_.resize(bands);
  for (RenderState& band : bandRender_) allocateRasterTables(band);
}

void BandedPass::listFaces(MeshStore& store, const RenderState& render, const VertexShadeOrder& shadeOrder,
                           float centreX, float centreY, float maxShade) {
  const int points = static_cast<int>(store.nPoints), faces = static_cast<int>(store.nPolys);
  const int parts = static_cast<int>(partSeen_.size());
  // The transform (with the rows its drawable vertices reach) and the shading do not depend on
  // each other.
  auto transformAndShade = [&](int task) {
    if (task < parts) {
      const auto [first, last] = part(task, parts, 1, points);
      transformVertices(store, render, centreX, centreY, first, last);
      // How many drawable vertices fall on each row of the picture: the bands share them out.
      int rows[spanRows] = {};
      for (int v = first; v <= last; ++v) {
        const int row = store.screenY[v];
        if (!store.offRange[v] && row >= 0 && row < spanRows) ++rows[row];
      }
      std::copy_n(rows, spanRows, &rowVertices_[static_cast<std::size_t>(task) * spanRows]);
    } else {
      const int p = task - parts;
      const auto [first, last] = part(p, parts, 1, faces);
      partSeen_[p] = first <= last ? shadeFaceRange(store, render, maxShade, first, last, &seenInPart_[first]) : 0;
    }
  };
  pool_.run(2 * parts, transformAndShade);
  // The seen faces in face order, as one pass lists them; then their keys, and the vertex shades.
  int listed = store.visibleCount;
  for (int p = 0; p < parts; ++p) {
    partFrom_[p] = listed + 1;
    listed += partSeen_[p];
  }
  auto keysAndVertexShades = [&](int task) {
    if (task < parts) {
      const int from = partFrom_[task];
      const int first = part(task, parts, 1, faces).first;
      std::copy_n(&seenInPart_[first], partSeen_[task], &store.drawList[from]);
      keyListedFaces(store, from, from + partSeen_[task] - 1);
    } else {
      const auto [first, last] = part(task - parts, parts, 0, shadeOrder.positions() - 1);
      averageVertexShades(store, shadeOrder, first, last);
    }
  };
  pool_.run(2 * parts, keysAndVertexShades);
  store.visibleCount = static_cast<std::int16_t>(listed);
}

// The rows the drawable vertices reach are cut into bands; each part of the draw list (in drawing
// order) sorts its faces into the bands they reach, and each band then draws its faces part by
// part, so in painter's order, clipped to its rows.
void BandedPass::draw(const MeshStore& store, RenderTarget& target) {
  const int parts = static_cast<int>(partSeen_.size());
  // Bands of about as many vertices each, one for each thread, over the rows that hold any.
  int rows[spanRows] = {};
  int vertices = 0;
  for (int p = 0; p < parts; ++p) {
    for (int row = 0; row < spanRows; ++row) rows[row] += rowVertices_[static_cast<std::size_t>(p) * spanRows + row];
  }
  for (int row = 0; row < spanRows; ++row) vertices += rows[row];
  if (vertices == 0) return;
  int from = 0, to = spanRows - 1;
  while (rows[from] == 0) ++from;
  while (rows[to] == 0) --to;
  const int threads = pool_.threads();
  int bands = 1, seen = 0;
  bandFirst_[0] = from;
  for (int row = from; row <= to; ++row) {
    bandOfRow_[row] = static_cast<std::int16_t>(bands - 1);
    seen += rows[row];
    // The next band starts once this one holds its share.
    if (row < to && bands < threads &&
        static_cast<long long>(seen) * threads >= static_cast<long long>(vertices) * bands) {
      bandLast_[bands - 1] = row;
      bandFirst_[bands++] = row + 1;
    }
  }
  bandLast_[bands - 1] = to;

  const int listed = store.visibleCount;
  const auto faces = static_cast<std::size_t>(store.polyBound) + 1;
  // Part p holds the list's positions from listed - first down to listed - last.
  auto sortIntoBands = [&](int p) {
    // Counted on the task's own stack: parts side by side in one array would share cache lines.
    int counts[mostBands] = {};
    const auto [first, last] = part(p, parts, 0, listed - 1);
    for (int k = first; k <= last; ++k) {
      const int position = listed - k;
      const int face = store.drawList[position];
      const int r1 = store.screenY[store.corner(face, 1)], r2 = store.screenY[store.corner(face, 2)];
      const int r3 = store.screenY[store.corner(face, 3)];
      const int top = std::max(std::min(std::min(r1, r2), r3), from);
      const int bottom = std::min(std::max(std::max(r1, r2), r3), to);
      if (top > bottom) continue;
      for (int b = bandOfRow_[top]; b <= bandOfRow_[bottom]; ++b) {
        binned_[b * faces + first + counts[b]++] = static_cast<std::int16_t>(position);
      }
    }
    std::copy_n(counts, bands, &binCount_[static_cast<std::size_t>(p) * bands]);
  };
  pool_.run(parts, sortIntoBands);
  auto drawBand = [&](int b) {
    const int first = bandFirst_[b], last = bandLast_[b];
    for (int p = 0; p < parts; ++p) {
      const int start = part(p, parts, 0, listed - 1).first;
      target.drawBand(store, bandRender_[b], {first, last}, &binned_[b * faces + start],
                      binCount_[static_cast<std::size_t>(p) * bands + b]);
    }
  };
  pool_.run(bands, drawBand);
}

}  // namespace sv
