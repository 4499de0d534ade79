/*
 * Checks how a 320x200 or 640x400 screen is fitted into an output: the centred rectangle, its
 * whole-number factors, the intermediate size derived from them and the size of the first window.
 * Tables hold cases with known answers, while a sweep over many sizes checks the properties that a
 * layout has to keep. The layout from layoutPicture is handed on to intermediateSize, so the test
 * of the 4096 limit runs both in sequence. The tests share nothing but the two screen sizes, and
 * they open no window.
 */
#include "platform/display/window_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

namespace {

using sv::PictureLayout;
using sv::Size;

// The text screen is exactly twice this one in both directions, so both have the same shape and
// get the same rectangle in the same output; only the factors differ.
constexpr Size graphics{320, 200};
constexpr Size text{640, 400};

// The expected layout is written as factorX, factorY, x, y, width, height.
struct Case {
  Size screen;
  Size output;
  bool aspect;
  PictureLayout expected;
};

TEST(WindowLayoutTest, RectangleAndIntegerScale) {
  // Worked by hand: 4:3 with the aspect correction (1.2 times taller pixels), 16:10 without.
  const Case cases[] = {
      {graphics, {960, 720}, true, {3, 3, 0, 0, 960, 720}},
      {graphics, {1920, 1080}, true, {4, 5, 240, 0, 1440, 1080}},  // 1080 * 4/3 = 1440
      {graphics, {800, 600}, true, {2, 3, 0, 0, 800, 600}},
      {graphics, {321, 241}, true, {1, 1, 0, 0, 321, 241}},  // 321 * 3/4 = 240.75
      {graphics, {1280, 1024}, true, {4, 4, 0, 32, 1280, 960}},
      {graphics, {960, 720}, false, {3, 3, 0, 60, 960, 600}},      // exactly three times
      {graphics, {1920, 1080}, false, {5, 5, 96, 0, 1728, 1080}},  // 1080 * 1.6 = 1728
      {graphics, {800, 600}, false, {2, 2, 0, 50, 800, 500}},
      {graphics, {321, 241}, false, {1, 1, 0, 20, 321, 201}},  // 321 / 1.6 = 200.625
      {graphics, {200, 100}, false, {1, 1, 20, 0, 160, 100}},  // smaller than the screen
      {text, {960, 720}, true, {1, 1, 0, 0, 960, 720}},
      {text, {1920, 1080}, true, {2, 2, 240, 0, 1440, 1080}},
      {text, {2560, 1600}, false, {4, 4, 0, 0, 2560, 1600}},
      {text, {960, 720}, false, {1, 1, 0, 60, 960, 600}},
  };
  for (const Case& c : cases) {
    const PictureLayout got = sv::layoutPicture(c.screen, c.output, c.aspect);
    const PictureLayout& want = c.expected;
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_TRUE(got.factorX == want.factorX && got.factorY == want.factorY && got.x == want.x && got.y == want.y &&
                got.width == want.width && got.height == want.height)
        << c.screen.width << "x" << c.screen.height << " in " << c.output.width << "x" << c.output.height
        << (c.aspect ? " with" : " without") << " aspect: factors " << got.factorX << "," << got.factorY
        << " rectangle " << got.width << "x" << got.height << "+" << got.x << "+" << got.y;
  }
}

TEST(WindowLayoutTest, EveryWindowSizeGetsTheLargestCentredPictureOfTheRightShape) {
  for (const bool aspect : {true, false}) {
    for (const Size screen : {graphics, text}) {
      // Width over height as shown: 320 / (200 * 1.2) = 1.333 with the correction, 320 / 200 = 1.6
      // without.
      const double shape = screen.width / (screen.height * (aspect ? 1.2 : 1.0));
      // The odd steps of 37 and 29 give both even and odd sizes, so margins that cannot be halved
      // exactly come up too. The range starts below the smaller screen.
      for (int width = 100; width <= 2600; width += 37) {
        for (int height = 100; height <= 1700; height += 29) {
          const PictureLayout got = sv::layoutPicture(screen, {width, height}, aspect);
          SCOPED_TRACE(testing::Message() << width << "x" << height << (aspect ? " with" : " without") << " aspect");
          // Fills one side, fits the other, and is centred to the pixel.
          ASSERT_TRUE(got.width == width || got.height == height);
          ASSERT_LE(got.width, width);
          ASSERT_LE(got.height, height);
          // An odd margin cannot be split evenly: with 101 pixels left over, x may be 50 or 51,
          // and either is off by 1 here.
          ASSERT_LE(std::abs((width - got.width) - 2 * got.x), 1);
          ASSERT_LE(std::abs((height - got.height) - 2 * got.y), 1);
          // The shape is right to the rounding of one pixel.
          ASSERT_LE(std::abs(got.width - got.height * shape), 0.5 * shape + 0.5);
          // The integer scale is the largest that does not outgrow the rectangle.
          for (const auto& [factor, extent, side] :
               {std::tuple{got.factorX, got.width, screen.width}, std::tuple{got.factorY, got.height, screen.height}}) {
            // Factors round down: a width of 1440 holds 320 four times (1280) but not five (1600).
            if (extent >= side) {
              ASSERT_LE(factor * side, extent);
              ASSERT_GT((factor + 1) * side, extent);
            } else {
              // Rounding down would give 0 for a picture smaller than the screen, so the factor is
              // held at 1.
              ASSERT_EQ(factor, 1);
            }
          }
        }
      }
    }
  }
}

// Even an empty rectangle keeps factors of 1, the same floor as for a picture smaller than the
// screen.
TEST(WindowLayoutTest, NoOutputGivesNoPicture) {
  const PictureLayout got = sv::layoutPicture(graphics, {0, 0}, true);
  EXPECT_EQ(got.width, 0);
  EXPECT_EQ(got.height, 0);
  EXPECT_EQ(got.factorX, 1);
  EXPECT_EQ(got.factorY, 1);
}

TEST(WindowLayoutTest, TheIntermediatePictureStaysWithin4096PixelsASide) {
  const struct {
    Size screen, output;
    Size intermediate;
  } cases[] = {
      {graphics, {960, 720}, {960, 600}},        // factors 3 and 3: no cap
      {graphics, {3840, 2160}, {2880, 2000}},    // 4K: 2880 x 2160, factors 9 and 10, still whole
      {graphics, {20000, 20000}, {3840, 4000}},  // factors 62 and 75, capped at 12 and 20
      {graphics, {32767, 32767}, {3840, 4000}},  // the largest X window
      {text, {32767, 32767}, {3840, 4000}},      // 640 x 400 at 6 and 10
      {text, {960, 720}, {640, 400}},
  };
  for (const auto& c : cases) {
    const Size got = sv::intermediateSize(c.screen, sv::layoutPicture(c.screen, c.output, true));
    EXPECT_TRUE(got.width == c.intermediate.width && got.height == c.intermediate.height)
        << c.screen.width << "x" << c.screen.height << " in " << c.output.width << "x" << c.output.height << " gave "
        << got.width << "x" << got.height;
    // Held against the constant as well as the table, so the limit and the listed sizes cannot
    // drift apart unnoticed.
    EXPECT_LE(got.width, sv::largestIntermediateSide);
    EXPECT_LE(got.height, sv::largestIntermediateSide);
  }
}

// The window is three, two or one times 320x240, whichever is the largest that fits both ways. One
// pixel short is enough to drop a step: 959x720 gives 640x480. A larger desktop still gets
// 960x720.
TEST(WindowLayoutTest, FirstWindowSize) {
  const struct {
    Size usable;
    Size window;
  } cases[] = {
      {{1920, 1080}, {960, 720}}, {{1280, 1024}, {960, 720}}, {{1024, 740}, {960, 720}},
      {{3840, 2160}, {960, 720}}, {{959, 720}, {640, 480}},   {{960, 719}, {640, 480}},
      {{800, 600}, {640, 480}},   {{639, 480}, {320, 240}},   {{300, 200}, {320, 240}},  // never below one multiple
  };
  for (const auto& c : cases) {
    const Size got = sv::initialWindowSize(c.usable);
    EXPECT_TRUE(got.width == c.window.width && got.height == c.window.height)
        << c.usable.width << "x" << c.usable.height << " gave " << got.width << "x" << got.height;
  }
}

}  // namespace
