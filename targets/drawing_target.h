// The three draws every render target hands to the rasterizer, written once for a target type
// (Self, the target itself: the rasterizer is templated on it).
#pragma once

#include <cstdint>

#include "render/face_source.h"
#include "targets/render_target.h"

namespace sv {

template <class Self>
class DrawingTarget : public RenderTarget {
 public:
  void drawVisibleFaces(const MeshStore& store, RenderState& render) override {
    sv::drawVisibleFaces(store, render, self());
  }
  void drawBand(const MeshStore& store, RenderState& render, RowBand band, const std::int16_t* positions,
                int count) override {
    drawListedFaces(store, render, self(), band, positions, count);
  }
  void drawTakenFaces(const MeshStore& store, RenderState& render, const DrawnFace* faces, int count) override {
    sv::drawTakenFaces(store, render, self(), faces, count);
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace sv
