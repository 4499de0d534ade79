// The shipped teapot zoomed in at rest, one press of '+' a pass, until a corner's column or row has
// no 16-bit value: the press at which that starts follows from the prepared extents (the figure the
// README and the man page give), and from that frame on the faces with such a corner sit out while
// the program carries on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/viewer.h"
#include "platform/errors.h"
#include "programs/variants.h"
#include "tests/machine_fixtures.h"

namespace {

struct TeapotRun {
  svtest::WatchDisplay display;
  sv::VirtualClock clock{36000.0, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant;
  sv::Viewer viewer;

  explicit TeapotRun(const char* program)
      : variant(sv::makeVariant(program)), viewer(machine, *variant.target, withTeapot(variant.settings)) {
    display.pending = {" "};
    viewer.startUp();
    viewer.startGraphics();
    viewer.runPass();
  }
  static sv::ProgramSettings withTeapot(sv::ProgramSettings settings) {
    settings.objectFileName = VIEWER_SOURCE_DIR "/teapot.plg";
    return settings;
  }
  bool anyOffRange() const {
    for (int v = 1; v <= viewer.store.pointBound; ++v) {
      if (viewer.store.offRange[v] != 0) return true;
    }
    return false;
  }
  int litPixels() const {
    return static_cast<int>(std::count_if(machine.pixels().begin() + sv::glyphSize * sv::screenWidth,
                                          machine.pixels().end(), [](auto p) { return p != 0; }));
  }
};

// At rest the column is x + 160 and the row z + 100, rounded: the first zoom at which the farthest
// corner's lands beyond -32768..32767, with the zoom summed in single precision as the presses do.
long pressesWorkedOut(const sv::MeshStore& store, float step) {
  float zoom = 1.0f;
  for (long press = 1;; ++press) {
    zoom += step;
    for (int v = 1; v <= store.pointBound; ++v) {
      const double column = store.vertX[v] * static_cast<double>(zoom) + 160.0;
      const double row = store.vertZ[v] * static_cast<double>(zoom) + 100.0;
      if (column >= 32767.5 || column < -32768.5 || row >= 32767.5 || row < -32768.5) return press;
    }
  }
}

TEST(FarZoom, TheShippedTeapotLeavesTheSixteenBitRangeWhereItsExtentsSay) {
  struct Case {
    const char* program;
    long blackFrom, presses;  // the figures README.md and shadeview(1) give
  };
  for (const Case& c : {Case{"shadeview", 320, 10861}, Case{"smoothview", 136, 5431}}) {
    TeapotRun run(c.program);
    const long workedOut = pressesWorkedOut(run.viewer.store, run.variant.settings.zoomStep);
    long presses = 0, blackFrom = 0;
    while (!run.anyOffRange() && presses < 2 * workedOut) {
      run.display.pending = {"+"};
      run.viewer.runPass();
      ++presses;
      if (blackFrom == 0 && run.litPixels() == 0) blackFrom = presses;
    }
    // Every face reaches past the screen's rows from there on, and none is drawn.
    EXPECT_EQ(blackFrom, c.blackFrom) << c.program << ": the documented figure is out of date";
    // The vertices are zoomed by the ratio of the new zoom to the old each press, so their
    // coordinates may stand a rounding apart from the product worked out here.
    EXPECT_LE(std::labs(presses - workedOut), 1)
        << c.program << ": " << presses << " presses, worked out " << workedOut;
    EXPECT_EQ(presses, c.presses) << c.program << ": the documented figure is out of date";
    ASSERT_TRUE(run.anyOffRange()) << c.program;
    // The program carries on further in, and all the way back out, where the teapot shows again.
    EXPECT_EQ(run.litPixels(), 0) << c.program;
    for (int more = 0; more < 50; ++more) {
      run.display.pending = {"+"};
      run.viewer.runPass();
    }
    while (run.viewer.zoom > 1.5f) {
      run.display.pending = {"-"};
      run.viewer.runPass();
    }
    EXPECT_FALSE(run.anyOffRange()) << c.program;
    EXPECT_GT(run.litPixels(), 500) << c.program;
  }
}

}  // namespace
