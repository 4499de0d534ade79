/*
 * Checks the calculations that turn the 320 x 200 palette screen into a picture made of terminal
 * cells. They cover the size and place of the picture, the cap on the drawn area, the share of
 * each source pixel in a target dot, the averaged colours and their nearest entries in the
 * 256-colour palette. The Scaler tests go through a real Machine: they set the palette, fill
 * pixels, scale into dots and read single dots back.
 */
#include "platform/display/terminal_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display/headless.h"

namespace {

// Columns and rows are in cells; the other four numbers are in dots, so top counts half cells.
struct FitCase {
  int columns, rows;
  bool fits;
  int width, height, left, top;
};

// A cell is one dot wide and two high: the picture is 4:3 on a columns x 2*rows dot grid.
TEST(FitPicture, TerminalSizes) {
  // At 80 x 24 there are 48 dot rows, so the width is 48 * 4 / 3 = 64 and left is (80 - 64) / 2 =
  // 8. At 100 x 40 the width limits: 100 * 3 / 4 = 75 rows, and the 5 spare ones put top at 2,
  // rounded down. 15 columns or 5 rows fall below the smallest picture of 16 x 12 dots.
  const FitCase cases[] = {
      {80, 24, true, 64, 48, 8, 0},    // height-bound: 48 dot rows
      {100, 40, true, 100, 75, 0, 2},  // width-bound: 75 of 80 dot rows, centred
      {200, 60, true, 160, 120, 20, 0},   {40, 12, true, 32, 24, 4, 0},
      {81, 31, true, 81, 61, 0, 0},        // 3*81/4 = 60.75 rounds to 61
      {400, 150, true, 320, 240, 40, 30},  // never wider than the screen
      {16, 6, true, 16, 12, 0, 0},         // the smallest picture
      {15, 40, false, 0, 0, 0, 0},        {80, 5, false, 0, 0, 0, 0},
      {0, 0, false, 0, 0, 0, 0},
  };
  for (const FitCase& c : cases) {
    const sv::PictureFit fit = sv::fitPicture(c.columns, c.rows);
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_EQ(fit.fits, c.fits) << size;
    // Without a fit the size and place have no meaning, so the zeros in those rows are not
    // compared.
    if (!c.fits) continue;
    EXPECT_EQ(fit.width, c.width) << size;
    EXPECT_EQ(fit.height, c.height) << size;
    EXPECT_EQ(fit.left, c.left) << size;
    EXPECT_EQ(fit.top, c.top) << size;
  }
}

// The display draws at most 320 x 120 cells, however large the terminal says it is: the text from
// the top-left corner, the picture centred.
TEST(DrawnArea, CappedAt320By120Cells) {
  // Here left and top count cells: 400 x 150 centred gives 40 and 15, where fitPicture gives a top
  // of 30 dots. 46341 is the smallest side whose square exceeds a 32-bit int, and 65535 is the
  // most a terminal can report in its 16-bit size fields.
  struct {
    int columns, rows;
    bool centred;
    sv::DrawnArea expected;
  } cases[] = {
      {80, 24, false, {80, 24, 0, 0}},
      {80, 24, true, {80, 24, 0, 0}},
      {320, 120, true, {320, 120, 0, 0}},
      {321, 121, true, {320, 120, 0, 0}},  // (321 - 320) / 2 = 0
      {400, 150, true, {320, 120, 40, 15}},
      {400, 150, false, {320, 120, 0, 0}},
      {46341, 46341, true, {320, 120, 23010, 23110}},
      {65535, 65535, false, {320, 120, 0, 0}},
      {65535, 1, true, {320, 1, 32607, 0}},
      {1, 65535, true, {1, 120, 0, 32707}},
      {0, 0, true, {0, 0, 0, 0}},
  };
  EXPECT_EQ(sv::drawnCellsCap, 38400u);
  for (const auto& c : cases) {
    const sv::DrawnArea got = sv::drawnArea(c.columns, c.rows, c.centred);
    EXPECT_TRUE(got.columns == c.expected.columns && got.rows == c.expected.rows && got.left == c.expected.left &&
                got.top == c.expected.top)
        << c.columns << "x" << c.rows << (c.centred ? " centred" : "") << ": " << got.columns << "x" << got.rows << "+"
        << got.left << "+" << got.top;
    EXPECT_LE(got.cells(), sv::drawnCellsCap);
  }
  // The largest picture fills the cap exactly, so a terminal past it shows the same picture.
  const sv::PictureFit largest = sv::fitPicture(sv::drawnColumnsCap, sv::drawnRowsCap);
  EXPECT_EQ(largest.width, 320);
  EXPECT_EQ(largest.height, 240);
  EXPECT_EQ(largest.left, 0);
  EXPECT_EQ(largest.top, 0);
}

// The view moves down just far enough to put the cursor on the bottom row: with 10 rows and the
// cursor on 25, rows 16 to 25 show, so the first is 25 - 10 + 1 = 16. A cursor already in view
// leaves row 1 on top.
TEST(FitPicture, ShortTerminalKeepsTheCursorRowInView) {
  struct {
    int terminalRows, cursorRow, first;
  } cases[] = {{25, 25, 1}, {40, 25, 1}, {24, 10, 1}, {24, 24, 1}, {24, 25, 2}, {10, 25, 16}, {10, 12, 3}, {10, 1, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(sv::firstTextRow(c.terminalRows, c.cursorRow), c.first)
        << c.terminalRows << " rows, cursor " << c.cursorRow;
  }
}

// Weights count in units of one target-th of a source pixel, which keeps them whole numbers. A
// fully covered pixel weighs 64 here, and a span's weights add up to the source length, 5 * 64 =
// 320.
TEST(AreaWeights, IntegerFactorAveragesWholePixels) {
  const std::vector<sv::AxisSpan> spans = sv::areaWeights(320, 64);
  ASSERT_EQ(spans.size(), 64u);
  for (int t = 0; t < 64; ++t) {
    EXPECT_EQ(spans[t].first, 5 * t);
    EXPECT_EQ(spans[t].weights, (std::vector<int>{64, 64, 64, 64, 64}));
  }
}

TEST(AreaWeights, FractionalFactorsShareBorderPixels) {
  // 200 -> 48: a target row is 4 1/6 source rows, in units of 1/48 source row.
  const std::vector<sv::AxisSpan> down = sv::areaWeights(200, 48);
  EXPECT_EQ(down[0].first, 0);
  EXPECT_EQ(down[0].weights, (std::vector<int>{48, 48, 48, 48, 8}));
  // Target row 1 covers units 200 to 400. Source row 4 spans 192 to 240, so 40 units of it are
  // left; rows 5 to 7 count in full, and row 8 gives the last 16.
  EXPECT_EQ(down[1].first, 4);
  EXPECT_EQ(down[1].weights, (std::vector<int>{40, 48, 48, 48, 16}));
  EXPECT_EQ(down[47].first, 195);
  EXPECT_EQ(down[47].weights, (std::vector<int>{8, 48, 48, 48, 48}));
  // 200 -> 240 (the 4:3 stretch at full width): five target rows to six source rows.
  const std::vector<sv::AxisSpan> up = sv::areaWeights(200, 240);
  EXPECT_EQ(up[0].first, 0);
  EXPECT_EQ(up[0].weights, std::vector<int>{200});
  // A source row is now 240 units. Target row 1 covers 200 to 400, which takes 40 from source row
  // 0 and 160 from row 1.
  EXPECT_EQ(up[1].first, 0);
  EXPECT_EQ(up[1].weights, (std::vector<int>{40, 160}));
  EXPECT_EQ(up[5].first, 4);
  EXPECT_EQ(up[5].weights, (std::vector<int>{200}));
}

class Scaler : public ::testing::Test {
 protected:
  // Members are built in the order declared, so display and clock must stand before the machine
  // that is built from them.
  sv::HeadlessDisplay display;
  sv::VirtualClock clock{0, 0};
  sv::Machine machine{display, clock};
  sv::PictureScaler scaler;
  std::vector<sv::Rgb> dots;

  void SetUp() override {
    // Graphics mode starts with a black palette, so white is set after the switch and entry 0
    // stays black.
    machine.setGraphicsMode();
    machine.setPaletteEntry(1, 63, 63, 63);
  }
  // The right and bottom bounds are exclusive.
  void fill(int x0, int y0, int x1, int y1, std::uint8_t index) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) machine.writeVideoByte(y * sv::screenWidth + x, index);
    }
  }
  // The width must be the one last passed to scale, since dots is a flat list of rows.
  sv::Rgb dot(int width, int x, int y) const { return dots[static_cast<std::size_t>(y * width + x)]; }
};

TEST_F(Scaler, UniformScreenKeepsItsPaletteColour) {
  machine.setPaletteEntry(5, 63, 0, 32);  // 32 expands to (32*255+31)/63 = 130
  fill(0, 0, 320, 200, 5);
  // The widths shrink by 5, by 3.2 and not at all, so a weight sum that did not divide out exactly
  // would tint the colour in at least one of them.
  for (auto [width, height] : {std::pair{64, 48}, std::pair{100, 75}, std::pair{320, 240}}) {
    scaler.scale(machine, width, height, dots);
    ASSERT_EQ(dots.size(), static_cast<std::size_t>(width * height));
    for (const sv::Rgb& d : dots) ASSERT_EQ(d, (sv::Rgb{255, 0, 130})) << width << "x" << height;
  }
}

TEST_F(Scaler, EdgeOnATargetBoundaryStaysSharp) {
  fill(0, 0, 160, 200, 1);  // white left half
  scaler.scale(machine, 64, 48, dots);
  for (int y = 0; y < 48; ++y) {
    // Dot 31 covers source columns 155 to 159 and dot 32 covers 160 to 164, so neither mixes the
    // two halves.
    EXPECT_EQ(dot(64, 31, y), (sv::Rgb{255, 255, 255}));
    EXPECT_EQ(dot(64, 32, y), (sv::Rgb{0, 0, 0}));
  }
}

TEST_F(Scaler, PartlyCoveredDotsAverageByArea) {
  fill(0, 0, 320, 4, 1);  // rows 0..3 white: 192 of target row 0's 200 units
  scaler.scale(machine, 64, 48, dots);
  EXPECT_EQ(dot(64, 10, 0), (sv::Rgb{245, 245, 245}));  // 255 * 192 / 200 = 244.8
  EXPECT_EQ(dot(64, 10, 1), (sv::Rgb{0, 0, 0}));

  fill(0, 0, 320, 4, 0);
  fill(10, 0, 11, 1, 1);  // one white pixel, at full width stretched 1.2 times in height
  scaler.scale(machine, 320, 240, dots);
  EXPECT_EQ(dot(320, 10, 0), (sv::Rgb{255, 255, 255}));
  EXPECT_EQ(dot(320, 10, 1), (sv::Rgb{51, 51, 51}));  // 255 * 40 / 200
  EXPECT_EQ(dot(320, 11, 0), (sv::Rgb{0, 0, 0}));
  // Dot row 2 starts at unit 400, past the 240 units of source row 0, so the white pixel has no
  // share in it.
  EXPECT_EQ(dot(320, 10, 2), (sv::Rgb{0, 0, 0}));
}

TEST_F(Scaler, FollowsPaletteChanges) {
  fill(0, 0, 320, 200, 1);
  scaler.scale(machine, 64, 48, dots);
  // The pixels stay as they were and the scaler is reused, so colours kept from the first call
  // would show here.
  machine.setPaletteEntry(1, 0, 21, 0);  // 21 expands to 85
  scaler.scale(machine, 64, 48, dots);
  EXPECT_EQ(dot(64, 0, 0), (sv::Rgb{0, 85, 0}));
}

TEST(NearestXtermColour, CubeAndGreyRamp) {
  // The cube index is 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215, 255, so {95, 135,
  // 175} gives 16 + 36 + 12 + 3 = 67. The grey ramp runs from 232 in steps of 10 starting at 8:
  // 100 is nearer to grey 98 (241) than to cube level 95, while 95 itself is exact in the cube
  // (59).
  struct {
    sv::Rgb colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{250, 20, 20}, 196},
      {{95, 135, 175}, 67},   {{0, 95, 255}, 27},     {{128, 128, 128}, 244}, {{8, 8, 8}, 232},
      {{238, 238, 238}, 255}, {{100, 100, 100}, 241}, {{95, 95, 95}, 59},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sv::nearestXtermColour(c.colour), c.index)
        << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]);
  }
}

}  // namespace
