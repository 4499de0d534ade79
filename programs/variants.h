// The two programs: each is the shared driver with its own settings and render target.
#pragma once

#include <memory>
#include <string_view>

#include "driver/viewer.h"
#include "render/render_target.h"

namespace sv {

struct ProgramVariant {
  ProgramSettings settings;
  std::unique_ptr<RenderTarget> target;
};

// "shadeview" or "smoothview"; nullptr target for any other name.
ProgramVariant makeVariant(std::string_view name);

}  // namespace sv
