// The face list of one frame, worked in one thread.
#include "driver/face_list.h"

#include <cstdint>
#include <cstring>

#include "render/rotation.h"
#include "render/transform.h"

namespace sv {

bool FrameState::sameAs(const FrameState& other) const {
  // memcpy, not std::bit_cast: the web build's library has none.
  const auto bits = [](float v) {
    std::uint32_t word;
    std::memcpy(&word, &v, sizeof word);
    return word;
  };
  // Comparing bits tells 0.0 from -0.0, which == would not, and lets a NaN match itself. A
  // mismatch only costs a new list.
  return bits(angleX) == bits(other.angleX) && bits(angleY) == bits(other.angleY) &&
         bits(angleZ) == bits(other.angleZ) && bits(centreX) == bits(other.centreX) &&
         bits(centreY) == bits(other.centreY) && bits(maxShade) == bits(other.maxShade) &&
         objectChanges == other.objectChanges;
}

void listFaces(MeshStore& store, RenderState& render, const VertexShadeOrder& order, DepthSortScratch& sort,
               const FrameState& state) {
  // The transform reads this matrix, so it comes first.
  buildRotationMatrix(render, state.angleX, state.angleY, state.angleZ);
  transformVertices(store, render, state.centreX, state.centreY);
  shadeFaces(store, render, state.maxShade);
  // Averages the shades that shadeFaces has just set, so it must follow it; the order of the draw
  // list does not matter here.
  averageVertexShades(store, order, 0, order.positions() - 1);
  // The count is read only now, once shadeFaces has added the visible faces.
  sortFacesToDraw(store, 1, store.visibleCount, sort);
}

}  // namespace sv
