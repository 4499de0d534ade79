// The shipped teapot at rest, drawn by the real pipeline: upright, lit from the upper left, and
// with no holes where outside faces were culled.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "render/face_source.h"
#include "targets/frame_image.h"

namespace {

// Records which pixels a frame covers and with what shade.
struct CoverageTarget {
  static constexpr float acceptTop = 0.0f;
  static constexpr float acceptBottom = 200.0f;
  static constexpr int firstColumn = 0;
  static constexpr int lastColumn = sv::screenWidth - 1;
  std::array<int, sv::screenWidth * sv::screenHeight> shade{};
  std::array<bool, sv::screenWidth * sv::screenHeight> covered{};
  friend void putPixel(CoverageTarget& target, int column, int row, std::int16_t value) {
    target.shade[row * sv::screenWidth + column] = value;
    target.covered[row * sv::screenWidth + column] = true;
  }
};

class TeapotAtRest : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.startUp();
    viewer.listVisibleFaces();  // at rest: all angles 0
  }

  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
  sv::FrameImage image;
  sv::Viewer viewer{machine, image, sv::ProgramSettings{"shadeview", 0.1f, VIEWER_SOURCE_DIR "/teapot.plg"}};
};

TEST_F(TeapotAtRest, CulledFacesLeaveNoHoles) {
  sv::MeshStore& s = viewer.store;
  CoverageTarget front;
  sv::drawVisibleFaces(s, viewer.render, front);
  ASSERT_GT(s.visibleCount, 0);

  // Every face, facing the viewer or not: the silhouette of the whole object.
  CoverageTarget all;
  s.visibleCount = 0;
  for (int f = 1; f <= s.nPolys; ++f) s.drawList[++s.visibleCount] = static_cast<std::int16_t>(f);
  sv::drawVisibleFaces(s, viewer.render, all);

  int silhouette = 0, missing = 0;
  for (std::size_t i = 0; i < all.covered.size(); ++i) {
    if (!all.covered[i]) continue;
    ++silhouette;
    if (!front.covered[i]) ++missing;
  }
  ASSERT_GT(silhouette, 1000);
  // A culled outside face would leave a whole triangle uncovered; rounding at the rims leaves a few pixels.
  EXPECT_LT(missing, silhouette / 100) << missing << " of " << silhouette << " silhouette pixels uncovered";
}

TEST_F(TeapotAtRest, StandsUprightLitFromTheUpperLeft) {
  CoverageTarget frame;
  sv::drawVisibleFaces(viewer.store, viewer.render, frame);

  int top = sv::screenHeight, bottom = -1, left = sv::screenWidth, right = -1;
  for (int y = 0; y < sv::screenHeight; ++y) {
    for (int x = 0; x < sv::screenWidth; ++x) {
      if (!frame.covered[y * sv::screenWidth + x]) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  }
  // Wider than tall (spout and handle), around the projection centre.
  EXPECT_GT(right - left, bottom - top);
  EXPECT_LT(left, 160);
  EXPECT_GT(right, 160);

  // The lid's knob is a narrow run of pixels on the top rows, over the middle; the base is wide.
  auto width = [&](int y) {
    int n = 0;
    for (int x = 0; x < sv::screenWidth; ++x) n += frame.covered[y * sv::screenWidth + x];
    return n;
  };
  EXPECT_LT(width(top + 1), (right - left) / 4);
  EXPECT_GT(width(bottom - 2), (right - left) / 3);

  // Brighter towards the upper left of the body than towards its lower right.
  auto meanShade = [&](int x0, int x1, int y0, int y1) {
    long sum = 0, n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (frame.covered[y * sv::screenWidth + x]) sum += frame.shade[y * sv::screenWidth + x], ++n;
      }
    }
    return n ? static_cast<double>(sum) / n : -1.0;
  };
  const int midX = 160, midY = (top + bottom) / 2;
  const double upperLeft = meanShade(midX - 12, midX - 2, midY - 8, midY - 1);
  const double lowerRight = meanShade(midX + 2, midX + 12, midY + 1, bottom);
  ASSERT_GE(upperLeft, 0);
  ASSERT_GE(lowerRight, 0);
  EXPECT_GT(upperLeft, lowerRight + 10);
}

}  // namespace
