// The two programs: each is the shared driver with its own settings and render target.
#pragma once

#include <memory>
#include <string_view>

#include "driver/viewer.h"
#include "targets/render_target.h"

namespace sv {

struct ProgramVariant {
  ProgramSettings settings;
  std::unique_ptr<RenderTarget> target;
  const char* summary = "";  // what the program shows, for its --help
};

ProgramVariant makeShadeview();
ProgramVariant makeSmoothview();
// By program name, for tools that take it from their command line: "shadeview" or "smoothview";
// std::invalid_argument for any other.
ProgramVariant makeVariant(std::string_view name);

}  // namespace sv
