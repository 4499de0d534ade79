// The plain renderer is a fair yardstick only while it does the viewer's job: at the same angles it
// must cover the same pixels with about the same shades as shadeview's frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "bench/bench_objects.h"
#include "bench/plain_renderer.h"
#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "programs/variants.h"

namespace {

TEST(Baseline, DrawsWhatShadeviewDraws) {
  for (const bench::BenchObject& object : {bench::benchObjects().front(), bench::benchObjects()[1]}) {
    sv::HeadlessDisplay display;
    sv::VirtualClock clock(36000, 0.02);
    sv::Machine machine(display, clock);
    sv::ProgramVariant variant = sv::makeVariant("shadeview");
    variant.settings.objectFileName = object.path;
    sv::Viewer viewer(machine, *variant.target, variant.settings);
    viewer.startUp();
    viewer.startGraphics();
    ASSERT_EQ(viewer.store.nPolys, object.faces);
    plain::Renderer renderer(bench::plainMesh(viewer.store));

    struct Angles {
      float x, y, z;
    };
    for (const Angles a : {Angles{0, 0, 0}, Angles{30, 50, 0}, Angles{90, 10, 200}, Angles{250, 300, 120}}) {
      SCOPED_TRACE(testing::Message() << object.faces << " faces at " << a.x << ", " << a.y << ", " << a.z);
      viewer.angleX = a.x, viewer.angleY = a.y, viewer.angleZ = a.z;
      viewer.runPass();
      renderer.renderFrame(a.x, a.y, a.z);
      int both = 0, onlyOne = 0;
      long shadeDifference = 0;
      // The top text row holds shadeview's frame rate.
      for (int i = 8 * plain::frameWidth; i < plain::frameWidth * plain::frameHeight; ++i) {
        const int mine = renderer.screen()[i], theirs = machine.pixels()[i];
        if (mine != 0 && theirs != 0) {
          ++both;
          shadeDifference += std::abs(mine - theirs);
        } else if (mine != 0 || theirs != 0) {
          ++onlyOne;
        }
      }
      EXPECT_GT(both, 500);
      EXPECT_LT(onlyOne, both / 5);  // pixels on an edge may fall either way
      EXPECT_LT(static_cast<double>(shadeDifference) / both, 4.0);
    }
  }
}

}  // namespace
