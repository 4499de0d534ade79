// What makes shadeview and smoothview differ: zoom step and render target.
#include "programs/variants.h"

#include <stdexcept>
#include <string>

#include "targets/frame_image.h"
#include "targets/sample_grid.h"

namespace sv {

ProgramVariant makeShadeview() { return {ProgramSettings{"shadeview", 0.1f}, std::make_unique<FrameImage>()}; }

ProgramVariant makeSmoothview() { return {ProgramSettings{"smoothview", 0.2f}, std::make_unique<SampleGrid>()}; }

ProgramVariant makeVariant(std::string_view name) {
  if (name == "shadeview") return makeShadeview();
  if (name == "smoothview") return makeSmoothview();
  throw std::invalid_argument("no program is called \"" + std::string(name) + "\"");
}

}  // namespace sv
