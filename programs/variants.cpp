// What makes shadeview and smoothview differ: zoom step and render target.
#include "programs/variants.h"

#include "aa/sample_grid.h"
#include "driver/video.h"

namespace sv {

ProgramVariant makeVariant(std::string_view name) {
  if (name == "shadeview") return {ProgramSettings{"shadeview", 0.1f}, std::make_unique<FrameImage>()};
  if (name == "smoothview") return {ProgramSettings{"smoothview", 0.2f}, std::make_unique<SampleGrid>()};
  return {ProgramSettings{std::string(name), 0.0f}, nullptr};
}

}  // namespace sv
