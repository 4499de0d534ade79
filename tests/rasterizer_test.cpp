// The Gouraud rasterizer on recording targets and on the frame image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <type_traits>
#include <vector>

#include "render/face_source.h"
#include "render/rotation.h"
#include "render/transform.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"
#include "tests/lanes_fixture.h"
#include "tests/render_fixtures.h"

namespace {

using svtest::Put;
using svtest::ScreenRecorder;
using svtest::UnclippedRecorder;

struct Corner {
  int column, row;
  float shade;
};

// Faces given by their projected corners: face f uses vertices 3f-2, 3f-1, 3f as corners 1, 2, 3.
struct RasterTest : ::testing::Test {
  void faces(const std::vector<std::vector<Corner>>& corners) {
    store = svtest::makeStore(static_cast<int>(3 * corners.size()), static_cast<int>(corners.size()));
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const int f = static_cast<int>(i + 1);
      for (int k = 1; k <= 3; ++k) {
        const int v = 3 * f - 3 + k;
        const Corner& c = corners[i][k - 1];
        store.screenX[v] = static_cast<std::int16_t>(c.column);
        store.screenY[v] = static_cast<std::int16_t>(c.row);
        store.vertShade[v] = c.shade;
        store.corner(f, k) = static_cast<std::int16_t>(v);
      }
    }
  }
  template <class Target>
  void draw(Target& target, int face = 1) {
    sv::drawGouraudTriangle(store, render, target, face);
  }

  sv::MeshStore store;
  sv::RenderState render = svtest::makeRender();
};

std::vector<int> values(const std::vector<Put>& puts) {
  std::vector<int> v;
  for (const Put& p : puts) v.push_back(p.value);
  return v;
}

std::vector<int> columns(const std::vector<Put>& puts) {
  std::vector<int> c;
  for (const Put& p : puts) c.push_back(p.column);
  return c;
}

// Spans: the step is 6.3 in single precision, and ten additions of it reach 62.999996; the
// step -1/3 ends at about -6e-08, whose floor is -1. From 0.1 to 1 the difference is kept in
// double: the step 0.30000001 ends the span at exactly 1 (with the difference rounded to single
// it would be 0.29999998, ending at 0.99999988).
struct SpanCase {
  int xA;
  float sA;
  int xB;
  float sB;
  std::vector<int> values;  // from the left end
};

const SpanCase spanCases[] = {
    {10, 0, 20, 63, {0, 6, 12, 18, 25, 31, 37, 44, 50, 56, 62}},
    {20, 63, 10, 0, {0, 6, 12, 18, 25, 31, 37, 44, 50, 56, 62}},
    {0, 1, 3, 0, {1, 0, 0, -1}},
    {3, 0, 0, 1, {1, 0, 0, -1}},
    {5, 7.5f, 6, 7.5f, {7, 7}},
    {0, 0.1f, 3, 1, {0, 0, 0, 1}},
};

TEST(Span, InterpolatesByRepeatedAdditionFromTheLeftEnd) {
  for (const SpanCase& c : spanCases) {
    ScreenRecorder target;
    sv::raster::fillSpan(target, 7, c.xA, c.sA, c.xB, c.sB);
    const int left = std::min(c.xA, c.xB);
    ASSERT_EQ(target.puts.size(), c.values.size()) << "span from " << c.xA;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(target.puts[i], (Put{left + static_cast<int>(i), 7, c.values[i]})) << "span from " << c.xA;
    }
  }
}

TEST(Span, FrameImageKeepsTheLowEightBits) {
  svtest::HeadlessMachine host;
  sv::FrameImage image;
  image.create();
  sv::raster::fillSpan(image, 7, 0, 1, 3, 0);
  const std::uint8_t* row = image.pixelArea() + 7 * 320;
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 0);
  EXPECT_EQ(row[3], 255);
}

// A face worked pixel by pixel: corners (10,10) shade 8, (10,14) shade 16, (12,14) shade 40.
// The short edge crosses rows 10..14 at 10, 10.5, 11, 11.5, 12 and the long edge stays at 10:
// rows 10 and 11 meet in one column and get nothing, rows 12 and 13 are one column apart.
TEST_F(RasterTest, SmallFaceEveryPixel) {
  faces({{{10, 10, 8}, {10, 14, 16}, {12, 14, 40}}});
  ScreenRecorder target;
  draw(target);
  const std::vector<Put> expected = {{10, 12, 12}, {11, 12, 24}, {10, 13, 14}, {11, 13, 32},
                                     {10, 14, 16}, {11, 14, 28}, {12, 14, 40}};
  EXPECT_EQ(target.puts, expected);
}

TEST_F(RasterTest, FlatTopGetsItsWholeTopRowSingleTopCornerNone) {
  faces({{{10, 50, 0}, {20, 50, 63}, {15, 60, 31.5f}}, {{15, 50, 0}, {10, 60, 63}, {20, 60, 31.5f}}});
  ScreenRecorder flat, pointed;
  draw(flat, 1);
  draw(pointed, 2);

  std::vector<Put> topRow;
  for (const Put& p : flat.puts) {
    if (p.row == 50) topRow.push_back(p);
  }
  EXPECT_EQ(columns(topRow), (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(values(topRow), (std::vector<int>{0, 6, 12, 18, 25, 31, 37, 44, 50, 56, 62}));

  std::set<int> rowsOfPointed;
  std::vector<int> bottomRow;
  for (const Put& p : pointed.puts) {
    rowsOfPointed.insert(p.row);
    if (p.row == 60) bottomRow.push_back(p.column);
  }
  EXPECT_EQ(rowsOfPointed.count(50), 0u);
  EXPECT_EQ(bottomRow, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// The edge steps keep the shade difference in double too: from 0.1 at the top to 1 three rows
// down, both edges reach exactly 1 on the bottom row (0.99999988 with the difference rounded to
// single), and the bottom row starts at the left edge's shade.
TEST_F(RasterTest, EdgeShadeStepsKeepTheDifferenceInDouble) {
  faces({{{10, 10, 0.1f}, {10, 13, 1}, {16, 13, 1}},    // the long edge on the left
         {{16, 10, 0.1f}, {16, 13, 1}, {10, 13, 1}}});  // a short edge on the left
  const std::vector<Put> expected[2] = {
      {{10, 11, 0},
       {11, 11, 0},
       {12, 11, 0},
       {10, 12, 0},
       {11, 12, 0},
       {12, 12, 0},
       {13, 12, 0},
       {14, 12, 0},
       {10, 13, 1},
       {11, 13, 1},
       {12, 13, 1},
       {13, 13, 1},
       {14, 13, 1},
       {15, 13, 1},
       {16, 13, 1}},
      {{14, 11, 0},
       {15, 11, 0},
       {16, 11, 0},
       {12, 12, 0},
       {13, 12, 0},
       {14, 12, 0},
       {15, 12, 0},
       {16, 12, 0},
       {10, 13, 1},
       {11, 13, 1},
       {12, 13, 1},
       {13, 13, 1},
       {14, 13, 1},
       {15, 13, 1},
       {16, 13, 1}},
  };
  for (int f = 1; f <= 2; ++f) {
    ScreenRecorder target;
    draw(target, f);
    EXPECT_EQ(target.puts, expected[f - 1]) << "face " << f;
  }
}

// Which corner takes which role shows in the row tables: spanX and spanShade hold the short
// edges, and the second walk starts exactly at the middle corner. Corners 1, 2, 3 sit in columns
// 20, 60, 40 with shades 10, 20, 30; every walk here has exact steps.
struct TieCase {
  const char* what;
  int row1, row2, row3;
  int probeRow;
  int spanX;
  float spanShade;
};

const TieCase tieCases[] = {
    {"1 and 2 on top: 1 is the top, 2 starts the short edge", 10, 10, 20, 10, 60, 20},
    {"1 and 2 at the bottom: 2 is the bottom, the edge from 3 ends at 1", 20, 20, 10, 20, 20, 10},
    {"3 level with the top: 1 stays the top", 10, 20, 10, 10, 40, 30},
    {"3 level with the bottom: 2 stays the bottom", 10, 20, 20, 20, 40, 30},
    {"2 on top, 3 level with it: 2 stays the top", 20, 10, 10, 10, 40, 30},
    {"2 on top, 3 level with the bottom: 1 stays the bottom", 20, 10, 20, 20, 40, 30},
    {"distinct rows, 1 in the middle", 15, 10, 20, 15, 20, 10},
    {"distinct rows, 2 in the middle", 10, 15, 20, 15, 60, 20},
    {"distinct rows, 3 in the middle", 20, 10, 14, 14, 40, 30},
    {"distinct rows, 3 on top", 15, 20, 10, 10, 40, 30},
};

TEST_F(RasterTest, CornerRolesFollowTheTieRules) {
  for (const TieCase& c : tieCases) {
    faces({{{20, c.row1, 10}, {60, c.row2, 20}, {40, c.row3, 30}}});
    ScreenRecorder target;
    draw(target);
    EXPECT_FALSE(target.puts.empty()) << c.what;
    EXPECT_EQ(render.spanX[c.probeRow], c.spanX) << c.what;
    EXPECT_EQ(render.spanShade[c.probeRow], c.spanShade) << c.what;
  }
}

// Faces are taken or dropped whole on their top and bottom rows; nothing is clipped.
struct AcceptCase {
  int top, bottom;
  bool drawn;
};

const AcceptCase acceptCases[] = {
    {0, 10, false},    {-5, 10, false},  {1, 10, true},  {190, 200, false},
    {190, 250, false}, {190, 199, true}, {1, 199, true}, {50, 50, false},
};

TEST_F(RasterTest, FacesReachingRowZeroOrTwoHundredAreDroppedWhole) {
  for (const AcceptCase& c : acceptCases) {
    // A single top corner over a flat bottom: every row below the top gets a span.
    faces({{{50, c.top, 20}, {30, c.bottom, 20}, {70, c.bottom, 20}}});
    ScreenRecorder target;
    draw(target);
    if (!c.drawn) {
      EXPECT_TRUE(target.puts.empty()) << "rows " << c.top << " to " << c.bottom;
      continue;
    }
    std::set<int> rows;
    for (const Put& p : target.puts) rows.insert(p.row);
    ASSERT_FALSE(rows.empty()) << "rows " << c.top << " to " << c.bottom;
    EXPECT_EQ(*rows.begin(), c.top + 1) << "rows " << c.top << " to " << c.bottom;
    EXPECT_EQ(*rows.rbegin(), c.bottom) << "rows " << c.top << " to " << c.bottom;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.bottom - c.top)) << "rows " << c.top << " to " << c.bottom;
  }
}

// A flat-top face from column -20 (shade 0) to 340 (shade 36) over a point at (160, 52), shade 18.
// Row 50 steps by 0.1 in single precision from column -20: after 30, 40, ... 90 additions the sum
// falls just short of the whole number, so columns 10, 20, ... 70 keep the lower value. Row 51
// runs from 70 (shade 9) to 250 (shade 27); row 52 has both edges in column 160 and no pixel.
int wideRow50(int c) { return (c + 20) / 10 - (c % 10 == 0 && c >= 10 && c <= 70 ? 1 : 0); }
int wideRow51(int c) { return (c + 20) / 10; }

TEST_F(RasterTest, FacePastBothSidesKeepsTheUnclippedValuesOnScreen) {
  faces({{{-20, 50, 0}, {340, 50, 36}, {160, 52, 18}}});
  ScreenRecorder screen;
  draw(screen);
  std::vector<Put> expected;
  for (int c = 0; c <= 319; ++c) expected.push_back({c, 50, wideRow50(c)});
  for (int c = 70; c <= 250; ++c) expected.push_back({c, 51, wideRow51(c)});
  EXPECT_EQ(screen.puts, expected);

  // The same face on a target with every column: the off-screen pixels are all that is added.
  UnclippedRecorder all;
  draw(all);
  std::vector<Put> onScreen;
  for (const Put& p : all.puts) {
    if (p.column >= 0 && p.column <= 319) onScreen.push_back(p);
  }
  EXPECT_EQ(onScreen, expected);
  EXPECT_EQ(all.puts.size(), expected.size() + 20 + 21);
  EXPECT_EQ(all.puts.front(), (Put{-20, 50, 0}));
  EXPECT_EQ(all.puts[360], (Put{340, 50, 36}));
}

TEST_F(RasterTest, ColumnsAtTheSixteenBitEndsNeitherOverflowNorLoop) {
  faces({{{300, 50, 5}, {32767, 50, 5}, {300, 51, 5}}, {{-32768, 60, 9}, {20, 60, 9}, {-32768, 61, 9}}});
  ScreenRecorder screen;
  draw(screen, 1);
  draw(screen, 2);
  std::vector<Put> expected;
  for (int c = 300; c <= 319; ++c) expected.push_back({c, 50, 5});
  for (int c = 0; c <= 20; ++c) expected.push_back({c, 60, 9});
  EXPECT_EQ(screen.puts, expected);

  UnclippedRecorder all;
  draw(all, 1);
  draw(all, 2);
  ASSERT_EQ(all.puts.size(), (32767u - 300 + 1) + (20u + 32768 + 1));
  EXPECT_EQ(all.puts[32467], (Put{32767, 50, 5}));
  EXPECT_EQ(all.puts[32468], (Put{-32768, 60, 9}));
}

// drawList(visibleCount) first, drawList(1) last: where faces overlap the first entry stays.
TEST_F(RasterTest, ListIsDrawnFromItsLastEntryToItsFirst) {
  faces({{{10, 10, 11}, {30, 10, 11}, {20, 20, 11}},
         {{10, 10, 22}, {30, 10, 22}, {20, 20, 22}},
         {{10, 10, 33}, {30, 10, 33}, {20, 20, 33}}});
  store.visibleCount = 3;
  store.drawList[1] = 3;
  store.drawList[2] = 1;
  store.drawList[3] = 2;
  ScreenRecorder target;
  sv::drawVisibleFaces(store, render, target);
  ASSERT_FALSE(target.puts.empty());
  std::vector<int> order;
  for (const Put& p : target.puts) {
    if (order.empty() || order.back() != p.value) order.push_back(p.value);
  }
  EXPECT_EQ(order, (std::vector<int>{22, 11, 33}));
  for (const Put& p : target.puts) EXPECT_EQ(target.at(p.column, p.row), 33);
  EXPECT_EQ(store.visibleCount, 3);

  ScreenRecorder none;
  store.visibleCount = 0;
  sv::drawVisibleFaces(store, render, none);
  EXPECT_TRUE(none.puts.empty());
}

// A corner whose column does not fit 16 bits marks its vertex; the face is skipped whole even
// though its rows lie on the screen.
TEST_F(RasterTest, FaceWithAMarkedCornerIsSkippedWhole) {
  svtest::HeadlessMachine host;
  store = svtest::makeStore(3, 1);
  sv::buildSineTable(host.machine, render);
  const float corners[3][3] = {{0, 0, -10}, {-20, 0, 10}, {100, 0, 10}};
  for (int v = 1; v <= 3; ++v) {
    store.vertX[v] = corners[v - 1][0];
    store.vertZ[v] = corners[v - 1][2];
    store.vertShade[v] = 40;
    store.corner(1, v) = static_cast<std::int16_t>(v);
  }
  sv::buildRotationMatrix(render, 0, 0, 0);
  sv::transformVertices(store, render, 160, 100);
  ScreenRecorder inRange;
  draw(inRange);
  EXPECT_FALSE(inRange.puts.empty());

  store.vertX[3] = 40000;
  sv::transformVertices(store, render, 160, 100);
  ScreenRecorder marked;
  draw(marked);
  EXPECT_TRUE(marked.puts.empty());
}

// Faces of every shape and place, many far off the sides: every write lands in the pixel area
// (the sanitizer build checks the memory itself) and the header stays.
TEST_F(RasterTest, NoWriteLeavesTheFrameImage) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(hi - lo + 1));
  };
  std::vector<std::vector<Corner>> corners;
  for (int i = 0; i < 400; ++i) {
    std::vector<Corner> face;
    for (int k = 0; k < 3; ++k) face.push_back({next(-2000, 2320), next(-10, 210), static_cast<float>(next(0, 63))});
    corners.push_back(face);
  }
  faces(corners);
  svtest::HeadlessMachine host;
  sv::FrameImage image;
  image.create();
  ScreenRecorder recorder;
  int drawn = 0;
  for (int f = 1; f <= static_cast<int>(corners.size()); ++f) {
    const std::size_t before = recorder.puts.size();
    draw(image, f);
    draw(recorder, f);
    if (recorder.puts.size() > before) ++drawn;
  }
  EXPECT_GT(drawn, 20);
  for (const Put& p : recorder.puts) {
    ASSERT_TRUE(p.column >= 0 && p.column <= 319 && p.row >= 1 && p.row <= 199) << p.column << "," << p.row;
  }
  EXPECT_EQ(image.words()[0], 2560);
  EXPECT_EQ(image.words()[1], 200);
}

// The tuned span against its plain twin on random spans: inside the screen, past either side or
// both, wholly off it, one column, the 16-bit ends; shades in the shade range and beyond it.
TEST(Span, TunedSpanWritesWhatThePlainSpanWrites) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> column(-32768, 32767), near(-400, 720), kind(0, 3);
  std::uniform_real_distribution<float> shade(-2.0f, 66.0f);
  for (int run = 0; run < 3000; ++run) {
    const auto pick = [&] { return kind(random) == 0 ? column(random) : near(random); };
    const int xA = pick(), xB = run % 50 == 0 ? xA : pick();
    const float sA = shade(random), sB = run % 7 == 0 ? sA : shade(random);
    ScreenRecorder plain, tuned;
    sv::raster::fillSpanPlain(plain, 9, xA, sA, xB, sB);
    sv::raster::fillSpan(tuned, 9, xA, sA, xB, sB);
    ASSERT_EQ(tuned.puts, plain.puts) << "span " << xA << " (" << sA << ") to " << xB << " (" << sB << ")";
    svtest::RecordingTarget<14, 186, 74, 246> plainGrid, tunedGrid;
    sv::raster::fillSpanPlain(plainGrid, 9, xA, sA, xB, sB);
    sv::raster::fillSpan(tunedGrid, 9, xA, sA, xB, sB);
    ASSERT_EQ(tunedGrid.puts, plainGrid.puts) << "span " << xA << " (" << sA << ") to " << xB << " (" << sB << ")";
  }
}

// The run write against the span loop's own steps, for every count it takes: shades near and
// past the 16-bit ends (held there), negative ones, steps that cross whole numbers, zero and the
// ends, low bytes of values past 255 and below 0; the pixels after the run stay as they were.
TEST(Span, RunWritesWhatTheLoopWritesForEveryCount) {
  struct Run {
    float shade, step;
  };
  const Run runs[] = {{0.0f, 0.0f},           {31.5f, 0.25f},         {-0.5f, 0.125f},      {-3.0f, 0.75f},
                      {2.0f, -0.99999994f},   {32766.25f, 0.5f},      {32767.5f, 1.0f},     {-32767.5f, -0.25f},
                      {-32768.5f, 0.5f},      {254.5f, 0.5f},         {-256.75f, 65.5f},    {65535.0f, -16383.5f},
                      {999999.9f, -99999.9f}, {-999999.9f, 99999.9f}, {0.99999994f, 1e-8f}, {-1e-30f, 0.0f}};
  const auto floorAll = [](float shade, float step, int count, auto* out) {
    for (int i = 0; i < count; ++i, shade = shade + step) {
      out[i] = static_cast<std::remove_pointer_t<decltype(out)>>(sv::raster::floorTo16(shade));
    }
  };
  for (const Run& run : runs) {
    for (int count = 1; count <= 8; ++count) {
      std::uint8_t bytes[12], expectedBytes[12];
      std::int16_t words[12], expectedWords[12];
      for (int i = 0; i < 12; ++i) {
        bytes[i] = expectedBytes[i] = static_cast<std::uint8_t>(0xA0 + i);
        words[i] = expectedWords[i] = static_cast<std::int16_t>(-7000 - i);
      }
      floorAll(run.shade, run.step, count, expectedBytes);
      floorAll(run.shade, run.step, count, expectedWords);
      sv::raster::writeRun(bytes, run.shade, run.step, count);
      sv::raster::writeRun(words, run.shade, run.step, count);
      for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(bytes[i], expectedBytes[i])
            << run.shade << " + " << run.step << ", count " << count << ", pixel " << i;
        ASSERT_EQ(words[i], expectedWords[i])
            << run.shade << " + " << run.step << ", count " << count << ", pixel " << i;
      }
    }
  }
}

// Random faces of every size and place: mostly short ones, as a mesh has, some over the whole
// height, some far past the sides or the accepted rows, some with equal corners.
std::vector<std::vector<Corner>> randomFaces(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> wide(-32768, 32767), near(-300, 620), row(-5, 205), kind(0, 5);
  std::uniform_real_distribution<float> shade(0.0f, 63.0f);
  std::vector<std::vector<Corner>> corners;
  for (int i = 0; i < count; ++i) {
    std::vector<Corner> face;
    const int top = row(random);
    for (int k = 0; k < 3; ++k) {
      const int x = kind(random) == 0 ? wide(random) : near(random);
      const int y = i % 4 == 0 ? row(random) : std::clamp(top + static_cast<int>(random() % 12) - 4, -5, 205);
      face.push_back({x, y, i % 11 == 0 ? 31.5f : shade(random)});
    }
    if (i % 13 == 0) face[2] = face[1];
    corners.push_back(face);
  }
  return corners;
}

// The tuned face against its plain twin, on both programs' column ranges and into the frame image
// itself; then the same face drawn band by band gives each band's rows exactly.
TEST_F(RasterTest, TunedFaceDrawsWhatThePlainFaceDraws) {
  constexpr int count = 2000;
  faces(randomFaces(4242, count));
  sv::RenderState plainRender = svtest::makeRender();
  svtest::HeadlessMachine host;
  sv::FrameImage plainImage, tunedImage;
  plainImage.create();
  tunedImage.create();
  for (int f = 1; f <= count; ++f) {
    ScreenRecorder plain, tuned;
    sv::drawGouraudTrianglePlain(store, plainRender, plain, f);
    sv::drawGouraudTriangle(store, render, tuned, f);
    ASSERT_EQ(tuned.puts, plain.puts) << "face " << f;
    svtest::RecordingTarget<15, 185, 74, 246> plainGrid, tunedGrid;
    sv::drawGouraudTrianglePlain(store, plainRender, plainGrid, f);
    sv::drawGouraudTriangle(store, render, tunedGrid, f);
    ASSERT_EQ(tunedGrid.puts, plainGrid.puts) << "face " << f;
    sv::drawGouraudTrianglePlain(store, plainRender, plainImage, f);
    sv::drawGouraudTriangle(store, render, tunedImage, f);

    std::vector<Put> banded;
    for (const sv::RowBand band :
         {sv::RowBand{0, 37}, sv::RowBand{38, 38}, sv::RowBand{39, 150}, sv::RowBand{151, 200}}) {
      ScreenRecorder part;
      sv::drawGouraudTriangle(store, render, part, f, band);
      for (const Put& p : part.puts) ASSERT_TRUE(p.row >= band.first && p.row <= band.last) << "face " << f;
      banded.insert(banded.end(), part.puts.begin(), part.puts.end());
    }
    ASSERT_EQ(banded, plain.puts) << "face " << f;
  }
  EXPECT_EQ(tunedImage.words(), plainImage.words());
}

// A whole draw list through the tuned drawing (short faces in SIMD lanes, four or eight at a time,
// a face repeated right after itself drawn once) against the plain faces drawn one by one from the
// list's end: the same last value at every position of the recorders, the same frame image and
// sample grid, and the same frame image drawn band by band. At every lane width the processor has,
// on a list short enough to be handed over face by face and on one long enough to be found a run
// at a time first, with faces on a single row among them.
struct TunedList : RasterTest, ::testing::WithParamInterface<int> {
  void SetUp() override {
    if (!sv::lanes::widthUsable(GetParam())) GTEST_SKIP() << GetParam() << " lanes: not on this processor";
    sv::lanes::forceWidth(GetParam());
  }
  void TearDown() override { sv::lanes::forceWidth(0); }
  void drawList(std::vector<std::vector<Corner>> corners);
};

TEST_P(TunedList, DrawsWhatThePlainFacesDraw) {
  for (const int count : {3000, sv::raster::stagedFrom}) {
    SCOPED_TRACE(count);
    drawList(randomFaces(777, count));
    if (HasFatalFailure()) return;
  }
}

// Faces of a few columns across each side of the frame and of the sample grid: their short spans
// start left of a target, end right of it, or lie wholly outside it.
TEST_P(TunedList, ShortFacesAcrossTheSidesDrawWhatThePlainFacesDraw) {
  std::mt19937 random(31);
  std::uniform_int_distribution<int> across(-9, 9), row(-5, 205), down(0, 7);
  std::uniform_real_distribution<float> shade(0.0f, 63.0f);
  constexpr int sides[] = {0, 319, sv::SampleGrid::firstColumn, sv::SampleGrid::lastColumn};
  std::vector<std::vector<Corner>> corners;
  for (int i = 0; i < 6000; ++i) {
    const int side = sides[i % 4], top = row(random);
    std::vector<Corner> face;
    for (int k = 0; k < 3; ++k) face.push_back({side + across(random), top + down(random), shade(random)});
    corners.push_back(face);
  }
  drawList(corners);
}

void TunedList::drawList(std::vector<std::vector<Corner>> corners) {
  const int count = static_cast<int>(corners.size());
  for (int i = 0; i < count; i += 9) {
    for (Corner& c : corners[i]) c.row = corners[i][0].row;
  }
  faces(corners);
  std::vector<std::int16_t> order(count);
  for (int i = 0; i < count; ++i) order[i] = static_cast<std::int16_t>(i + 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  // Faces listed again right after themselves (runs of them, as a file repeating one face gives)
  // and again after one other face, which must then be drawn over once more.
  for (int i = 1; i < count; ++i) {
    if (i % 17 == 0 || (i % 17 == 1 && i > 17)) order[i] = order[i - 1];
    if (i % 23 == 0 && i > 1) order[i] = order[i - 2];
  }
  store.visibleCount = count;
  for (int i = 0; i < count; ++i) store.drawList[i + 1] = order[i];
  sv::RenderState plainRender = svtest::makeRender();
  const auto drawPlain = [&](auto& target) {
    for (int i = count; i >= 1; --i) sv::drawGouraudTrianglePlain(store, plainRender, target, store.drawList[i]);
  };

  // What each column range is left holding: the last put at every position.
  const auto finalValues = [](const std::vector<Put>& puts) {
    std::map<std::pair<int, int>, int> last;
    for (const Put& p : puts) last[{p.column, p.row}] = p.value;
    return last;
  };
  ScreenRecorder plain, tuned;
  drawPlain(plain);
  sv::drawVisibleFaces(store, render, tuned);
  ASSERT_GT(plain.puts.size(), 10000u);
  EXPECT_TRUE(finalValues(tuned.puts) == finalValues(plain.puts));
  EXPECT_LT(tuned.puts.size(), plain.puts.size());  // the repeats were not drawn again
  // Band by band, each band's rows of what the whole screen was given, in the same order.
  for (int first = -5; first <= 205; first += 23) {
    const sv::RowBand band{first, first + 22};
    ScreenRecorder part;
    sv::drawVisibleFaces(store, render, part, band);
    std::vector<Put> inBand;
    for (const Put& p : tuned.puts) {
      if (p.row >= band.first && p.row <= band.last) inBand.push_back(p);
    }
    ASSERT_EQ(part.puts, inBand) << "rows " << band.first << ".." << band.last;
  }
  svtest::RecordingTarget<15, 185, 74, 246> plainGrid, tunedGrid;
  drawPlain(plainGrid);
  sv::drawVisibleFaces(store, render, tunedGrid);
  EXPECT_TRUE(finalValues(tunedGrid.puts) == finalValues(plainGrid.puts));

  svtest::HeadlessMachine host;
  sv::FrameImage plainImage, tunedImage, bandedImage;
  for (sv::FrameImage* image : {&plainImage, &tunedImage, &bandedImage}) image->create();
  drawPlain(plainImage);
  sv::drawVisibleFaces(store, render, tunedImage);
  EXPECT_EQ(tunedImage.words(), plainImage.words());
  for (int first = 0; first <= 200; first += 23) sv::drawVisibleFaces(store, render, bandedImage, {first, first + 22});
  EXPECT_EQ(bandedImage.words(), plainImage.words());

  sv::SampleGrid plainSamples, tunedSamples;
  for (sv::SampleGrid* grid : {&plainSamples, &tunedSamples}) grid->initSampleTarget();
  drawPlain(plainSamples);
  sv::drawVisibleFaces(store, render, tunedSamples);
  for (int r = sv::SampleGrid::firstRow; r <= sv::SampleGrid::lastRow; ++r) {
    for (int c = sv::SampleGrid::firstColumn; c <= sv::SampleGrid::lastColumn; ++c) {
      ASSERT_EQ(tunedSamples.sample(c, r), plainSamples.sample(c, r)) << "sample " << c << "," << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lanes, TunedList, ::testing::Values(4, 8, 16), svtest::lanesName);

}  // namespace
