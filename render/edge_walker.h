// The edge walker: a face's edges walked into the row tables, then its spans filled row by row;
// the face as first written beside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mesh/mesh_store.h"
#include "render/corner_order.h"
#include "render/pixel_target.h"
#include "render/render_state.h"
#include "render/spans.h"

namespace sv {

namespace raster {

// The corners of a face in the roles the rasterizer gives them.
struct FaceCorners {
  int top, middle, bottom;
  int yTop, yMiddle, yBottom;
};

// The roles, and whether the face is drawn at all.
template <PixelTarget Target>
inline bool faceCorners(const MeshStore& store, int face, FaceCorners& corners) {
  const int vertex[4] = {0, store.corner(face, 1), store.corner(face, 2), store.corner(face, 3)};
  const auto row = [&](int slot) { return static_cast<int>(store.screenY[vertex[slot]]); };

  const CornerOrder order = cornerOrder(row(1), row(2), row(3));
  order.arrange(row(1), row(2), row(3), corners.yTop, corners.yMiddle, corners.yBottom);
  if (corners.yTop == corners.yBottom || !(corners.yTop > Target::acceptTop) ||
      !(corners.yBottom < Target::acceptBottom)) {
    return false;
  }
  order.arrange(vertex[1], vertex[2], vertex[3], corners.top, corners.middle, corners.bottom);
  return !(store.offRange[corners.top] | store.offRange[corners.middle] | store.offRange[corners.bottom]);
}

}  // namespace raster

// A short edge into the row tables, from the upper corner's row to the lower's, both included, or
// only to row yEnd.
inline void walkEdge(RenderState& render, int xU, int yU, float sU, int xL, int yL, float sL, int yEnd = spanRows) {
  const float xStep = static_cast<float>((static_cast<double>(xL) - xU) / (yL - yU));
  const float sStep = static_cast<float>((static_cast<double>(sL) - sU) / (yL - yU));
  float x = static_cast<float>(xU);
  float s = sU;
  const int last = std::min(yL, yEnd);
  for (int y = yU; y <= last; ++y) {
    render.spanX[y] = raster::floorTo16(x);
    render.spanShade[y] = s;
    x = x + xStep;
    s = s + sStep;
  }
}

// The face as first written, kept as the definition the tuned drawing must meet.
template <PixelTarget Target>
void drawGouraudTrianglePlain(const MeshStore& store, RenderState& render, Target& target, int face) {
  raster::FaceCorners k;
  if (!raster::faceCorners<Target>(store, face, k)) return;
  const int xTop = store.screenX[k.top], xMiddle = store.screenX[k.middle], xBottom = store.screenX[k.bottom];
  const float sTop = store.vertShade[k.top], sMiddle = store.vertShade[k.middle], sBottom = store.vertShade[k.bottom];
  if (k.yMiddle != k.yTop) walkEdge(render, xTop, k.yTop, sTop, xMiddle, k.yMiddle, sMiddle);
  // The second walk overwrites the middle row, starting exactly at the middle corner.
  if (k.yBottom != k.yMiddle) walkEdge(render, xMiddle, k.yMiddle, sMiddle, xBottom, k.yBottom, sBottom);

  const float xStep = static_cast<float>((static_cast<double>(xBottom) - xTop) / (k.yBottom - k.yTop));
  const float sStep = static_cast<float>((static_cast<double>(sBottom) - sTop) / (k.yBottom - k.yTop));
  float x = static_cast<float>(xTop);
  float s = sTop;
  for (int y = k.yTop; y <= k.yBottom; ++y) {
    const int xA = render.spanX[y];
    const int xB = static_cast<int>(std::floor(x));
    // Where both edges fall into one column the row gets no pixel.
    if (xA != xB) raster::fillSpanPlain(target, y, xA, render.spanShade[y], xB, s);
    x = x + xStep;
    s = s + sStep;
  }
}

// One face, tuned only in its spans (see fillRun): the walks of the plain face, restricted to the
// rows of band (edges still walked from the face's top row, so each row gets the values the whole
// face gives it).
template <PixelTarget Target>
void drawGouraudTriangle(const MeshStore& store, RenderState& render, Target& target, int face, RowBand band = {}) {
  raster::FaceCorners k;
  if (!raster::faceCorners<Target>(store, face, k)) return;
  const int first = std::max(k.yTop, band.first), last = std::min(k.yBottom, band.last);
  if (first > last) return;
  const int xTop = store.screenX[k.top], xMiddle = store.screenX[k.middle], xBottom = store.screenX[k.bottom];
  const float sTop = store.vertShade[k.top], sMiddle = store.vertShade[k.middle], sBottom = store.vertShade[k.bottom];
  if (k.yMiddle != k.yTop) walkEdge(render, xTop, k.yTop, sTop, xMiddle, k.yMiddle, sMiddle, last);
  // The second walk overwrites the middle row, starting exactly at the middle corner.
  if (k.yBottom != k.yMiddle && k.yMiddle <= last) {
    walkEdge(render, xMiddle, k.yMiddle, sMiddle, xBottom, k.yBottom, sBottom, last);
  }

  const float xStep = static_cast<float>((static_cast<double>(xBottom) - xTop) / (k.yBottom - k.yTop));
  const float sStep = static_cast<float>((static_cast<double>(sBottom) - sTop) / (k.yBottom - k.yTop));
  float x = static_cast<float>(xTop);
  float s = sTop;
  for (int y = k.yTop; y < first; ++y) {
    x = x + xStep;
    s = s + sStep;
  }
  for (int y = first; y <= last; ++y) {
    const int xA = render.spanX[y];
    const int xB = static_cast<int>(std::floor(x));
    // Where both edges fall into one column the row gets no pixel.
    if (xA != xB) raster::fillSpan(target, y, xA, render.spanShade[y], xB, s);
    x = x + xStep;
    s = s + sStep;
  }
}

}  // namespace sv
