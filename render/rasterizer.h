// The Gouraud triangle rasterizer, written once for every pixel target.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <utility>

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

// What the rasterizer draws into. A face is drawn only when its rows lie strictly between
// acceptTop and acceptBottom, and every such row must lie inside the target; columns are tested
// here against firstColumn..lastColumn, so putPixel is only ever handed a pixel the target holds.
template <class Target>
concept PixelTarget = requires(Target& target, int column, int row, std::int16_t value) {
  { Target::acceptTop } -> std::convertible_to<float>;
  { Target::acceptBottom } -> std::convertible_to<float>;
  { Target::firstColumn } -> std::convertible_to<int>;
  { Target::lastColumn } -> std::convertible_to<int>;
  putPixel(target, column, row, value);
};

namespace raster {

inline std::int16_t floorTo16(float value) {
  const float floored = std::floor(value);
  if (floored < -32768.0f) return -32768;
  if (floored > 32767.0f) return 32767;
  return static_cast<std::int16_t>(floored);
}

// One division per span, one addition per pixel. Columns beyond the target are dropped one by one
// while the shade goes on adding, so every pixel kept has the value the unclipped span gives it.
template <PixelTarget Target>
inline void fillSpan(Target& target, int y, int xA, float sA, int xB, float sB) {
  if (xA > xB) {
    std::swap(xA, xB);
    std::swap(sA, sB);
  }
  const float step = static_cast<float>((static_cast<double>(sB) - sA) / (xB - xA));
  float shade = sA;
  for (std::int32_t c = xA; c <= xB; ++c) {
    if (c >= Target::firstColumn && c <= Target::lastColumn) putPixel(target, c, y, floorTo16(shade));
    shade = shade + step;
  }
}

}  // namespace raster

// A short edge into the row tables, from the upper corner's row to the lower's, both included.
inline void walkEdge(RenderState& render, int xU, int yU, float sU, int xL, int yL, float sL) {
  const float xStep = static_cast<float>((static_cast<double>(xL) - xU) / (yL - yU));
  const float sStep = static_cast<float>((static_cast<double>(sL) - sU) / (yL - yU));
  float x = static_cast<float>(xU);
  float s = sU;
  for (int y = yU; y <= yL; ++y) {
    render.spanX[y] = raster::floorTo16(x);
    render.spanShade[y] = s;
    x = x + xStep;
    s = s + sStep;
  }
}

template <PixelTarget Target>
void drawGouraudTriangle(const MeshStore& store, RenderState& render, Target& target, int face) {
  const int vertex[4] = {0, store.corner(face, 1), store.corner(face, 2), store.corner(face, 3)};
  const auto row = [&](int slot) { return static_cast<int>(store.screenY[vertex[slot]]); };

  // Ties: of corners 1 and 2 on one row, 1 is the top; corner 3 moves only on a strict difference.
  int topSlot = 1, bottomSlot = 2;
  if (row(1) > row(2)) topSlot = 2, bottomSlot = 1;
  if (row(bottomSlot) < row(3)) {
    bottomSlot = 3;
  } else if (row(topSlot) > row(3)) {
    topSlot = 3;
  }
  const int middleSlot = 6 - (topSlot + bottomSlot);

  const int yTop = row(topSlot), yBottom = row(bottomSlot), yMiddle = row(middleSlot);
  if (yTop == yBottom || !(yTop > Target::acceptTop) || !(yBottom < Target::acceptBottom)) return;
  const int top = vertex[topSlot], middle = vertex[middleSlot], bottom = vertex[bottomSlot];
  if (store.offRange[top] | store.offRange[middle] | store.offRange[bottom]) return;

  const int xTop = store.screenX[top], xMiddle = store.screenX[middle], xBottom = store.screenX[bottom];
  const float sTop = store.vertShade[top], sMiddle = store.vertShade[middle], sBottom = store.vertShade[bottom];
  if (yMiddle != yTop) walkEdge(render, xTop, yTop, sTop, xMiddle, yMiddle, sMiddle);
  // The second walk overwrites the middle row, starting exactly at the middle corner.
  if (yBottom != yMiddle) walkEdge(render, xMiddle, yMiddle, sMiddle, xBottom, yBottom, sBottom);

  const float xStep = static_cast<float>((static_cast<double>(xBottom) - xTop) / (yBottom - yTop));
  const float sStep = static_cast<float>((static_cast<double>(sBottom) - sTop) / (yBottom - yTop));
  float x = static_cast<float>(xTop);
  float s = sTop;
  for (int y = yTop; y <= yBottom; ++y) {
    const int xA = render.spanX[y];
    const int xB = static_cast<int>(std::floor(x));
    // Where both edges fall into one column the row gets no pixel.
    if (xA != xB) raster::fillSpan(target, y, xA, render.spanShade[y], xB, s);
    x = x + xStep;
    s = s + sStep;
  }
}

// Farthest first: the list is in ascending depth, so it is drawn from its end.
template <PixelTarget Target>
void drawVisibleFaces(const MeshStore& store, RenderState& render, Target& target) {
  for (int i = store.visibleCount; i >= 1; --i) drawGouraudTriangle(store, render, target, store.drawList[i]);
}

}  // namespace sv
