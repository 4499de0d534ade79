// smoothview's sample grid: geometry, shade map, resolve into the window, and the rasterizer on it.
#include "targets/sample_grid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/face_source.h"
#include "tests/render_fixtures.h"

namespace {

using sv::SampleGrid;

constexpr std::uint8_t marker = 0xA5;

// A store that drops positions outside the grid, as a caller other than the rasterizer would need.
void putSampleInside(SampleGrid& grid, int column, int row, std::int16_t value) {
  if (column >= SampleGrid::firstColumn && column <= SampleGrid::lastColumn && row >= SampleGrid::firstRow &&
      row <= SampleGrid::lastRow) {
    grid.putSample(column, row, value);
  }
}

struct SampleGridTest : ::testing::Test {
  void SetUp() override {
    host.machine.setGraphicsMode();
    for (int offset = 0; offset < 320 * 200; ++offset) host.machine.writeVideoByte(offset, marker);
    grid.initSampleTarget();
    grid.buildShadeMap();
  }
  int pixel(int column, int row) const { return host.machine.pixels()[row * 320 + column]; }
  static bool inWindow(int column, int row) { return column >= 119 && column <= 204 && row >= 58 && row <= 143; }
  // Counts the samples in the grid that differ from value.
  int samplesOtherThan(int value) const {
    int n = 0;
    for (int r = 14; r <= 186; ++r)
      for (int c = 74; c <= 246; ++c) n += grid.sample(c, r) != value;
    return n;
  }

  svtest::HeadlessMachine host;
  SampleGrid grid;
  sv::RenderState render = svtest::makeRender();
};

TEST(SampleGridGeometry, WindowValuesInTheirOrderAndPrecision) {
  EXPECT_EQ(SampleGrid::winLeft, 75.0f);
  EXPECT_EQ(SampleGrid::startColumn, 277.5f);
  EXPECT_EQ(SampleGrid::winRight, 245.0f);
  EXPECT_EQ(SampleGrid::winTop, 15.0f);
  EXPECT_EQ(SampleGrid::startRow, 57.5f);
  EXPECT_EQ(SampleGrid::winBottom, 185.0f);
  EXPECT_EQ(SampleGrid::screenStart, 18678);  // 18677.5 to even
  EXPECT_EQ(SampleGrid::rowSkip, 234);
  EXPECT_EQ(SampleGrid::firstColumn, 74);
  EXPECT_EQ(SampleGrid::lastColumn, 246);
  EXPECT_EQ(SampleGrid::firstRow, 14);
  EXPECT_EQ(SampleGrid::lastRow, 186);
  EXPECT_EQ(SampleGrid::gridColumns, 173);
  EXPECT_EQ(SampleGrid::gridRows, 173);
}

TEST_F(SampleGridTest, GridStartsAllZero) { EXPECT_EQ(samplesOtherThan(0), 0); }

TEST_F(SampleGridTest, ShadeMapIsTheFloorOfTheMeanAndNothingBelowZero) {
  const struct {
    int sum, value;
  } cases[] = {{-10, 0}, {-1, 0},   {0, 0},    {1, 0},    {3, 0},    {4, 1},   {7, 1},
               {8, 2},   {252, 63}, {255, 63}, {256, 64}, {299, 74}, {300, 75}};
  for (const auto& c : cases) EXPECT_EQ(grid.shadeMap(c.sum), c.value) << "sum " << c.sum;
}

// Block (c, r) shows at screen column 119 + (c - 75)/2, row 58 + (r - 15)/2.
TEST_F(SampleGridTest, ResolveAveragesEachBlockIntoItsWindowPixel) {
  struct Block {
    int column, row;
    std::int16_t samples[4];  // (c, r), (c+1, r), (c, r+1), (c+1, r+1)
    int value;
  };
  const Block blocks[] = {
      {75, 15, {63, 63, 63, 63}, 63},  // the first pixel of the window
      {77, 15, {0, 0, 0, 63}, 15},
      {245, 185, {10, 11, 12, 13}, 11},  // the last pixel
      {159, 99, {1, 1, 1, 0}, 0},
      {161, 99, {1, 1, 1, 1}, 1},
      {101, 41, {75, 75, 75, 75}, 75},
      {103, 41, {-2, -2, -2, -2}, 0},
      // Stray sums beyond -10..300 are held at the ends of the map.
      {105, 41, {100, 100, 100, 100}, 75},
      {107, 41, {-25, -25, -25, -25}, 0},
      {109, 41, {8000, 8000, 8000, 8000}, 75},
      {111, 41, {-8000, -8000, -8000, -8000}, 0},
  };
  for (const Block& b : blocks) {
    grid.putSample(b.column, b.row, b.samples[0]);
    grid.putSample(b.column + 1, b.row, b.samples[1]);
    grid.putSample(b.column, b.row + 1, b.samples[2]);
    grid.putSample(b.column + 1, b.row + 1, b.samples[3]);
  }
  grid.resolveSamples(host.machine);

  std::vector<int> expected(320 * 200, marker);
  for (int r = 58; r <= 143; ++r)
    for (int c = 119; c <= 204; ++c) expected[r * 320 + c] = 0;
  for (const Block& b : blocks) expected[(58 + (b.row - 15) / 2) * 320 + 119 + (b.column - 75) / 2] = b.value;
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) {
      ASSERT_EQ(pixel(c, r), expected[r * 320 + c]) << "screen column " << c << ", row " << r;
    }
  }
}

TEST_F(SampleGridTest, EmptyGridGivesABlackWindowAndTouchesNothingElse) {
  grid.resolveSamples(host.machine);
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) {
      ASSERT_EQ(pixel(c, r), inWindow(c, r) ? 0 : marker) << "screen column " << c << ", row " << r;
    }
  }
  EXPECT_EQ(pixel(119, 58), 0);
  EXPECT_EQ(pixel(118, 58), marker);
  EXPECT_EQ(pixel(204, 143), 0);
  EXPECT_EQ(pixel(205, 143), marker);
}

TEST_F(SampleGridTest, ResolveClearsWhatItReadsAndNothingElse) {
  for (int r = 14; r <= 186; ++r)
    for (int c = 74; c <= 246; ++c) grid.putSample(c, r, 7);
  grid.resolveSamples(host.machine);
  for (int r = 58; r <= 143; ++r)
    for (int c = 119; c <= 204; ++c) ASSERT_EQ(pixel(c, r), 7) << c << "," << r;
  for (int r = 14; r <= 186; ++r) {
    for (int c = 74; c <= 246; ++c) {
      ASSERT_EQ(grid.sample(c, r), c == 74 || r == 14 ? 7 : 0) << "sample " << c << "," << r;
    }
  }
  // Nothing of the last frame is left to show.
  grid.resolveSamples(host.machine);
  for (int r = 58; r <= 143; ++r)
    for (int c = 119; c <= 204; ++c) ASSERT_EQ(pixel(c, r), 0) << c << "," << r;
}

TEST_F(SampleGridTest, PutSampleKeepsTheWholeValueAndDropsPositionsOutsideTheGrid) {
  const struct {
    int column, row;
  } outside[] = {{73, 50}, {247, 50}, {100, 13}, {100, 187}, {-32768, 50}, {32767, 50}, {73, 13}, {247, 187}};
  for (const auto& p : outside) putSampleInside(grid, p.column, p.row, 9);
  EXPECT_EQ(samplesOtherThan(0), 0);

  grid.putSample(74, 14, 300);
  grid.putSample(246, 186, -1);
  EXPECT_EQ(grid.sample(74, 14), 300);
  EXPECT_EQ(grid.sample(246, 186), -1);
  EXPECT_EQ(samplesOtherThan(0), 2);
}

// Through the rasterizer: smoothview takes faces strictly between rows 15 and 185.
TEST_F(SampleGridTest, FacesAreTakenOnlyStrictlyBetweenRowsFifteenAndOneEightyFive) {
  const struct {
    int top, bottom;
    bool drawn;
  } cases[] = {{15, 100, false}, {16, 100, true}, {100, 185, false}, {100, 184, true},
               {16, 184, true},  {1, 100, false}, {100, 199, false}};
  for (const auto& c : cases) {
    sv::MeshStore store = svtest::makeStore(3, 1);
    const int corners[3][2] = {{160, c.top}, {140, c.bottom}, {180, c.bottom}};
    for (int v = 1; v <= 3; ++v) {
      store.screenX[v] = static_cast<std::int16_t>(corners[v - 1][0]);
      store.screenY[v] = static_cast<std::int16_t>(corners[v - 1][1]);
      store.vertShade[v] = 40;
      store.corner(1, v) = static_cast<std::int16_t>(v);
    }
    sv::drawGouraudTriangle(store, render, grid, 1);
    EXPECT_EQ(samplesOtherThan(0) > 0, c.drawn) << "rows " << c.top << " to " << c.bottom;
    if (c.drawn) {
      EXPECT_EQ(grid.sample(160, c.top + 1) != 0, true) << "rows " << c.top << " to " << c.bottom;
      EXPECT_EQ(grid.sample(140, c.bottom), 40) << "rows " << c.top << " to " << c.bottom;
    }
    grid.resolveSamples(host.machine);
  }
}

// A face from column 0 (shade 0) to 320 (shade 40) along row 50, over a point at (160, 51): the
// span steps by exactly 0.125, the grid keeps columns 74..246 of row 50 and the rows beside it
// stay empty, so no column beyond the grid wrapped into a neighbouring row.
TEST_F(SampleGridTest, FaceWiderThanTheWindowStaysInsideItsRow) {
  sv::MeshStore store = svtest::makeStore(3, 1);
  const float corners[3][3] = {{0, 50, 0}, {320, 50, 40}, {160, 51, 20}};
  for (int v = 1; v <= 3; ++v) {
    store.screenX[v] = static_cast<std::int16_t>(corners[v - 1][0]);
    store.screenY[v] = static_cast<std::int16_t>(corners[v - 1][1]);
    store.vertShade[v] = corners[v - 1][2];
    store.corner(1, v) = static_cast<std::int16_t>(v);
  }
  sv::drawGouraudTriangle(store, render, grid, 1);
  for (int r = 14; r <= 186; ++r) {
    for (int c = 74; c <= 246; ++c) {
      ASSERT_EQ(grid.sample(c, r), r == 50 ? c / 8 : 0) << "sample " << c << "," << r;
    }
  }
}

TEST_F(SampleGridTest, SpanStoresTheWholeSixteenBitValue) {
  sv::raster::fillSpan(grid, 50, 100, 1, 103, 0);
  EXPECT_EQ(grid.sample(100, 50), 1);
  EXPECT_EQ(grid.sample(101, 50), 0);
  EXPECT_EQ(grid.sample(102, 50), 0);
  EXPECT_EQ(grid.sample(103, 50), -1);
}

// Faces far past both sides, many of them: the sanitizer build checks that no write leaves the grid.
TEST_F(SampleGridTest, NoWriteLeavesTheGrid) {
  std::uint32_t seed = 777;
  const auto next = [&seed](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  constexpr int faces = 300;
  sv::MeshStore store = svtest::makeStore(3 * faces, faces);
  for (int f = 1; f <= faces; ++f) {
    for (int k = 1; k <= 3; ++k) {
      const int v = 3 * f - 3 + k;
      store.screenX[v] = static_cast<std::int16_t>(next(-3000, 3320));
      store.screenY[v] = static_cast<std::int16_t>(next(10, 190));
      store.vertShade[v] = static_cast<float>(next(1, 63));
      store.corner(f, k) = static_cast<std::int16_t>(v);
    }
  }
  for (int f = 1; f <= faces; ++f) sv::drawGouraudTriangle(store, render, grid, f);
  EXPECT_GT(samplesOtherThan(0), 1000);
  for (int c = 74; c <= 246; ++c) {
    ASSERT_EQ(grid.sample(c, 14), 0);
    ASSERT_EQ(grid.sample(c, 15), 0);
    ASSERT_EQ(grid.sample(c, 185), 0);
    ASSERT_EQ(grid.sample(c, 186), 0);
  }
}

// The tuned resolve against its plain twin on random grids: samples of every 16-bit value (block
// sums that wrap, beyond both ends of the shade map), mostly within the shade range, rows left
// empty, written through the row pointer or sample by sample; both screens and both grids after.
TEST(SampleGridTwins, TunedResolveGivesWhatThePlainOneGives) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> any(-32768, 32767), shade(-3, 80), kind(0, 9), row(14, 186);
  svtest::HeadlessMachine plainHost, tunedHost;
  for (sv::Machine* m : {&plainHost.machine, &tunedHost.machine}) m->setGraphicsMode();
  SampleGrid plain, tuned;
  for (SampleGrid* grid : {&plain, &tuned}) {
    grid->initSampleTarget();
    grid->buildShadeMap();
  }
  for (int run = 0; run < 60; ++run) {
    for (int n = 0; n < 2000 + 300 * (run % 7); ++n) {
      const int r = run % 5 == 0 ? 40 + run % 3 : row(random), c = 74 + static_cast<int>(random() % 173);
      const auto value = static_cast<std::int16_t>(kind(random) == 0 ? any(random) : shade(random));
      plain.putSample(c, r, value);
      if (n % 2 == 0) {
        tuned.putSample(c, r, value);
      } else {
        pixelRow(tuned, r)[c - SampleGrid::firstColumn] = value;
      }
    }
    plain.resolveSamplesPlain(plainHost.machine);
    tuned.resolveSamples(tunedHost.machine);
    ASSERT_EQ(tunedHost.machine.pixels(), plainHost.machine.pixels()) << "run " << run;
    for (int r = 14; r <= 186; ++r)
      for (int c = 74; c <= 246; ++c) ASSERT_EQ(tuned.sample(c, r), plain.sample(c, r)) << c << "," << r;
  }
}

// The tuned resolve against the plain one where a fault would show: a lone sample at every column
// of a row (the search for the drawn columns and its last, overlapping step), and blocks whose
// sums sit at the shade map's ends, one past them, far past them and wrapping in 16 bits.
TEST(SampleGridTwins, LoneSamplesAndBlockSumsAtTheEnds) {
  svtest::HeadlessMachine plainHost, tunedHost;
  for (sv::Machine* m : {&plainHost.machine, &tunedHost.machine}) m->setGraphicsMode();
  SampleGrid plain, tuned;
  for (SampleGrid* grid : {&plain, &tuned}) {
    grid->initSampleTarget();
    grid->buildShadeMap();
  }
  const auto resolveBoth = [&](const std::string& what) {
    plain.resolveSamplesPlain(plainHost.machine);
    tuned.resolveSamples(tunedHost.machine);
    ASSERT_EQ(tunedHost.machine.pixels(), plainHost.machine.pixels()) << what;
    for (int r = 14; r <= 186; ++r)
      for (int c = 74; c <= 246; ++c)
        ASSERT_EQ(tuned.sample(c, r), plain.sample(c, r)) << what << ": " << c << "," << r;
  };
  for (const std::int16_t value : {std::int16_t{1}, std::int16_t{-1}, std::int16_t{300}, std::int16_t{-32768}}) {
    for (int c = 74; c <= 246; ++c) {
      for (SampleGrid* grid : {&plain, &tuned}) grid->putSample(c, 61, value);
      resolveBoth("value " + std::to_string(value) + " at column " + std::to_string(c));
    }
  }
  // Four samples a block, summed in order: -1, 0, 1, 3, 4, 299 to 301, 1199 to 1204, and sums
  // that wrap to small values or to negative ones.
  const std::int16_t blocks[][4] = {{-1, 0, 0, 0},
                                    {0, 0, 0, 0},
                                    {1, 0, 0, 0},
                                    {1, 1, 1, 0},
                                    {1, 1, 1, 1},
                                    {75, 75, 75, 74},
                                    {75, 75, 75, 75},
                                    {75, 75, 75, 76},
                                    {300, 300, 300, 299},
                                    {300, 300, 300, 300},
                                    {300, 300, 300, 304},
                                    {16384, 16384, 16384, 16387},
                                    {32767, 1, 0, 0},
                                    {32767, 32767, 2, 10},
                                    {-32768, -32768, 4, 0},
                                    {-32768, 32767, 0, 0},
                                    {32767, 32767, 32767, 32767}};
  for (int shift = 0; shift < 3; ++shift) {
    for (std::size_t i = 0; i < std::size(blocks); ++i) {
      const int c = 119 + 2 * static_cast<int>(i) + 2 * shift * 15, r = 89;
      for (SampleGrid* grid : {&plain, &tuned}) {
        grid->putSample(c, r, blocks[i][0]);
        grid->putSample(c + 1, r, blocks[i][1]);
        grid->putSample(c, r + 1, blocks[i][2]);
        grid->putSample(c + 1, r + 1, blocks[i][3]);
      }
    }
    resolveBoth("block sums, shifted " + std::to_string(shift));
  }
}

}  // namespace
