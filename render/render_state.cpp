// Allocation of the renderer's tables.
#include "render/render_state.h"

namespace sv {

void allocateRasterTables(RenderState& render) {
  render.spanX.assign(spanRows, 0);
  render.spanShade.assign(spanRows, 0.0f);
  render.rotMatrix.assign(rotMatrixSize * rotMatrixSize, 0.0f);
}

}  // namespace sv
