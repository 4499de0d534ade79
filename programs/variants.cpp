// What makes shadeview and smoothview differ: zoom step and render target.
#include "programs/variants.h"

#include <stdexcept>
#include <string>

#include "driver/thread_count.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"

namespace sv {

// Builds each program as a bundle of settings, render target and help summary, which runViewerMain
// then takes over whole. Both makers take only the thread count from chosenThreads; its error text
// is left to runViewerMain, which asks again before the run.
ProgramVariant makeShadeview() {
  ProgramVariant variant{ProgramSettings{"shadeview", 0.1f}, std::make_unique<FrameImage>(),
                         "Shows one object, light-sourced and Gouraud-shaded, turning on the 320 x 200 screen."};
  variant.settings.threads = chosenThreads().threads;
  return variant;
}

ProgramVariant makeSmoothview() {
  ProgramVariant variant{ProgramSettings{"smoothview", 0.2f}, std::make_unique<SampleGrid>(),
                         "Shows one object, light-sourced and Gouraud-shaded, turning, anti-aliased by 2 x 2\n"
                         "supersampling at half the size in an 86 x 86 window in the middle of the screen."};
  variant.settings.threads = chosenThreads().threads;
  return variant;
}

ProgramVariant makeVariant(std::string_view name) {
  if (name == "shadeview") return makeShadeview();
  if (name == "smoothview") return makeSmoothview();
  // The match is exact, case included. The view is copied into a string because a string_view
  // cannot be joined with +.
  throw std::invalid_argument("no program is called \"" + std::string(name) + "\"");
}

}  // namespace sv
