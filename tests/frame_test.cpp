// Whole frames of a tiny mesh through the driver's pass, compared pixel by pixel with frames
// worked out by hand, and the frame image that shadeview draws them into.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/grey_palette.h"
#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "platform/font.h"
#include "programs/variants.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"
#include "tests/machine_fixtures.h"
#include "tests/render_fixtures.h"

namespace {

// ---- The frame image ------------------------------------------------------------------------

TEST(FrameImage, HeaderThenPixelAreaAllZero) {
  svtest::HeadlessMachine host;
  sv::FrameImage image;
  image.create();
  const std::vector<std::uint16_t>& words = image.words();
  ASSERT_EQ(words.size(), 32002u);
  EXPECT_EQ(words[0], 2560);
  EXPECT_EQ(words[1], 200);
  EXPECT_EQ(image.pixelArea(), reinterpret_cast<const std::uint8_t*>(words.data()) + 4);
  for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(image.pixelArea()[i], 0) << "byte " << i;
}

TEST(FrameImage, ShowPutsTheWholeImageOnTheScreenThenClearsItInPlace) {
  svtest::HeadlessMachine host;
  sv::Machine& machine = host.machine;
  machine.setGraphicsMode();
  for (int offset = 0; offset < 320 * 200; ++offset) machine.writeVideoByte(offset, 0x77);
  sv::FrameImage image;
  image.create();
  const std::uint8_t* pixelArea = image.pixelArea();
  // Every value, zero included, replaces what the screen held.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) putPixel(image, x, y, static_cast<std::int16_t>((x + 3 * y) % 256));
  // The header is written again by every clear, whatever became of it.
  auto& words = const_cast<std::vector<std::uint16_t>&>(image.words());
  image.presentFrame(machine);
  words[0] = 1;
  words[1] = 2;
  image.clearFrame();

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(machine.pixels()[y * 320 + x], (x + 3 * y) % 256) << x << "," << y;
  }
  EXPECT_EQ(image.pixelArea(), pixelArea);
  EXPECT_EQ(image.words()[0], 2560);
  EXPECT_EQ(image.words()[1], 200);
  for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(image.pixelArea()[i], 0) << "byte " << i;

  image.show(machine);  // an empty frame: an all-black screen
  for (int i = 0; i < 320 * 200; ++i) ASSERT_EQ(machine.pixels()[i], 0) << "pixel " << i;
}

// Two frame images over screens that held something else: one shown, one presented and cleared.
struct ShownBesidePresented {
  ShownBesidePresented() {
    for (sv::Machine* m : {&plainHost.machine, &tunedHost.machine}) {
      m->setGraphicsMode();
      m->fillVideoBytes(0, 0x5A, 320 * 200);
    }
    plain.create();
    tuned.create();
  }
  // Ends the frame both ways.
  void endFrame() {
    plain.presentFrame(plainHost.machine);
    plain.clearFrame();
    tuned.show(tunedHost.machine);
  }
  svtest::HeadlessMachine plainHost, tunedHost;
  sv::FrameImage plain, tuned;
};

// show (rows with nothing only zeroed on the screen, the rest copied and cleared in small runs)
// against presentFrame then clearFrame, on frames of a few rows, many rows and none, written
// pixel by pixel or through the row pointer, over a screen that held something else.
TEST(FrameImage, ShowGivesWhatPresentThenClearGive) {
  std::mt19937 random(3);
  ShownBesidePresented f;
  auto& [plainHost, tunedHost, plain, tuned] = f;
  for (int frame = 0; frame < 40; ++frame) {
    const int rows = frame % 4 == 0 ? 0 : frame % 4 == 1 ? 3 : frame % 4 == 2 ? 60 : 200;
    for (int n = 0; n < rows * 20; ++n) {
      const int y = static_cast<int>(random() % 200) % std::max(rows, 1) + (frame * 7) % (201 - std::max(rows, 1));
      const int x = static_cast<int>(random() % 320);
      const auto value = static_cast<std::int16_t>(random() % 256);
      putPixel(plain, x, y, value);
      if (n % 2 == 0) {
        putPixel(tuned, x, y, value);
      } else {
        pixelRow(tuned, y)[x] = static_cast<std::uint8_t>(value);
      }
    }
    f.endFrame();
    ASSERT_EQ(tunedHost.machine.pixels(), plainHost.machine.pixels()) << "frame " << frame;
    ASSERT_EQ(tuned.words(), plain.words()) << "frame " << frame;
  }
}

// The box show copies is found from the frame's non-zero bytes: a lone pixel of the least and the
// greatest values, at every column (each byte of the search's words and pieces), and a pair of
// them spanning the row, is shown as presentFrame shows it.
TEST(FrameImage, ShowFindsALonePixelOfAnyValueAtAnyColumn) {
  ShownBesidePresented f;
  auto& [plainHost, tunedHost, plain, tuned] = f;
  for (const int value : {1, 2, 0x7F, 0x80, 0xFF}) {
    for (int x = 0; x < 320; ++x) {
      for (const int pair : {-1, 0, 319}) {
        for (sv::FrameImage* image : {&plain, &tuned}) {
          putPixel(*image, x, 7, static_cast<std::int16_t>(value));
          if (pair >= 0) putPixel(*image, pair, 150, static_cast<std::int16_t>(value));
        }
        f.endFrame();
        ASSERT_EQ(tunedHost.machine.pixels(), plainHost.machine.pixels())
            << "value " << value << " at column " << x << ", pair " << pair;
      }
    }
  }
}

TEST(Palette, GreyRampFillsEntriesZeroToMaxShadeOnly) {
  svtest::HeadlessMachine host;
  sv::Machine& machine = host.machine;
  machine.setGraphicsMode();
  for (int i = 64; i < 256; ++i) machine.setPaletteEntry(i, 1, 2, 3);
  sv::setGreyPalette(machine, 63);
  for (int i = 0; i < 256; ++i) {
    const sv::PaletteEntry& e = machine.palette()[i];
    const int want[3] = {i < 64 ? i : 1, i < 64 ? i : 2, i < 64 ? i : 3};
    EXPECT_EQ(e.red, want[0]) << "entry " << i;
    EXPECT_EQ(e.green, want[1]) << "entry " << i;
    EXPECT_EQ(e.blue, want[2]) << "entry " << i;
  }
}

// ---- Whole frames ---------------------------------------------------------------------------

// Four vertices, three faces. At rest vertex v projects to (round(x + 160), round(z + 100)):
// 1 (152, 94), 2 (164, 94), 3 (158, 106), 4 (168, 104). Face 1 (1, 2, 3) faces the viewer in
// full light (63); face 2 (2, 4, 3) has the normal (-0.6, 0.8, 0), shade 63 * 0.2 = 12.6; face 3
// (1, 3, 4) turns away and only darkens its vertices (shade 0). Vertex shades: 31.5, 37.8, 25.2,
// 6.3. Depth keys 0 and 5/3: face 2 is drawn first, face 1 over it along their shared edge.
const char* const tinyMesh =
    "tiny 4 3\n"
    "-8 0 -6\n"
    "4 0 -6\n"
    "-2 0 6\n"
    "8 5 4\n"
    "1 3 0 1 2\n"
    "1 3 1 3 2\n"
    "1 3 0 2 3\n";
const float tinyVertices[5][3] = {{0, 0, 0}, {-8, 0, -6}, {4, 0, -6}, {-2, 0, 6}, {8, 5, 4}};
const float tinyNormals[4][3] = {{0, 0, 0}, {0, 1, 0}, {-0.6f, 0.8f, 0}, {0, -1, 0}};

// One row of a picture: its first column and the values from there on.
struct Row {
  int row, column;
  std::vector<int> values;
};

const std::vector<Row> restFrame = {
    {94, 152, {31, 32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37}},
    {95, 152, {30, 31, 32, 32, 33, 33, 34, 34, 35, 35, 36, 36, 34}},
    {96, 153, {30, 30, 31, 32, 32, 33, 33, 34, 34, 35, 35, 31}},
    {97, 153, {29, 30, 30, 31, 32, 32, 33, 33, 34, 34, 32, 30, 28}},
    {98, 154, {29, 29, 30, 30, 31, 32, 32, 33, 33, 30, 28, 25}},
    {99, 154, {28, 29, 29, 30, 30, 31, 32, 32, 29, 27, 24, 22}},
    {100, 155, {28, 28, 29, 29, 30, 30, 31, 28, 26, 23, 21, 18}},
    {101, 155, {27, 28, 28, 29, 29, 30, 28, 25, 23, 20, 18, 15}},
    {102, 156, {27, 27, 28, 28, 29, 27, 24, 22, 19, 17, 14, 12}},
    {103, 156, {26, 27, 27, 28, 25, 23, 21, 18, 16, 14, 11, 9}},
    {104, 157, {26, 26, 27, 24, 22, 20, 17, 15, 13, 10, 8, 6}},
    {105, 157, {25, 26, 24, 22, 19, 17, 15}},
};

// Half a turn about Y: (x, y, z) goes to (-x, y, -z) up to terms of 1e-12, so the picture turns
// about (160, 100) and the depth stays. Face 2 now turns its lit side up: (0.6 + 0.8) * 63 is
// clamped to 63, and the vertex shades become 31.5, 63, 42, 31.5.
const std::vector<Row> halfTurnFrame = {
    {95, 157, {36, 38, 40, 42, 43, 41}},
    {96, 152, {31, 33, 34, 36, 37, 39, 40, 42, 43, 45, 42, 40}},
    {97, 152, {34, 36, 37, 39, 40, 42, 44, 45, 47, 44, 42, 39}},
    {98, 152, {37, 39, 40, 42, 43, 44, 46, 47, 49, 46, 43, 41, 38}},
    {99, 153, {40, 42, 44, 45, 47, 49, 50, 48, 45, 42, 40, 37}},
    {100, 153, {44, 45, 46, 48, 49, 51, 52, 49, 47, 44, 42, 39, 36}},
    {101, 153, {47, 48, 50, 51, 52, 54, 51, 49, 46, 43, 41, 38, 35}},
    {102, 154, {50, 51, 53, 54, 56, 53, 50, 48, 45, 42, 40, 37, 35}},
    {103, 154, {53, 54, 56, 57, 55, 52, 49, 47, 44, 42, 39, 36, 34}},
    {104, 155, {56, 58, 59, 56, 54, 51, 49, 46, 43, 41, 38, 35, 33}},
    {105, 155, {59, 61, 58, 56, 53, 50, 48, 45, 42, 40, 37, 35, 32}},
    {106, 155, {63, 63, 60, 57, 55, 52, 49, 47, 44, 42, 39, 36, 34, 31}},
};

// The same frames in smoothview's window: each pixel the floor of the mean of a 2 x 2 block of
// samples; the rest of the window is black.
const std::vector<Row> restWindow = {
    {97, 157, {7, 16, 16, 17, 17, 18, 18}},
    {98, 157, {7, 30, 32, 33, 34, 35, 34}},
    {99, 158, {22, 30, 31, 32, 33, 30, 13}},
    {100, 158, {7, 28, 29, 30, 30, 25, 15}},
    {101, 159, {20, 28, 29, 26, 21, 16, 3}},
    {102, 159, {6, 26, 26, 21, 16, 12, 5}},
    {103, 160, {12, 11, 9, 3}},
};

const std::vector<Row> halfTurnWindow = {
    {98, 157, {7, 16, 18, 38, 41, 42, 10}},      {99, 157, {17, 38, 41, 44, 47, 43, 29}},
    {100, 158, {42, 45, 49, 49, 44, 39, 9}},     {101, 158, {36, 51, 54, 50, 45, 40, 26}},
    {102, 158, {13, 56, 56, 51, 46, 41, 35, 8}}, {103, 159, {61, 57, 52, 47, 42, 36, 24}},
};

// A program started on the headless display with the tiny mesh, its coordinates and normals set
// to the values above.
struct Program {
  explicit Program(const char* name) : variant(sv::makeVariant(name)) {
    variant.settings.objectFileName = scratch.write(std::string(name) + ".plg", tinyMesh);
    viewer = std::make_unique<sv::Viewer>(machine, *variant.target, variant.settings);
    viewer->startUp();
    viewer->startGraphics();
    sv::MeshStore& store = viewer->store;
    for (int v = 1; v <= 4; ++v) {
      store.vertX[v] = tinyVertices[v][0];
      store.vertY[v] = tinyVertices[v][1];
      store.vertZ[v] = tinyVertices[v][2];
    }
    for (int f = 1; f <= 3; ++f) {
      for (int k = 1; k <= 3; ++k) store.normal(f, k) = tinyNormals[f][k - 1];
    }
  }
  svtest::ScratchDir scratch;
  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant;
  std::unique_ptr<sv::Viewer> viewer;
};

// The screen expected after a frame: black, the picture's rows, and " 0 " in the top-left
// character cells in palette entry 63 (the first second of frames shows 0).
std::vector<int> expectedScreen(const std::vector<Row>& picture) {
  std::vector<int> screen(320 * 200, 0);
  for (const Row& r : picture) {
    for (std::size_t i = 0; i < r.values.size(); ++i)
      screen[r.row * 320 + r.column + static_cast<int>(i)] = r.values[i];
  }
  const char text[] = " 0 ";
  for (int cell = 0; cell < 3; ++cell) {
    const sv::Glyph8& glyph = sv::glyph8x8(static_cast<unsigned char>(text[cell]));
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) screen[y * 320 + cell * 8 + x] = sv::glyphBit(glyph[y], x) ? 63 : 0;
  }
  return screen;
}

void expectScreen(const sv::Machine& machine, const std::vector<Row>& picture, const char* frame) {
  const std::vector<int> expected = expectedScreen(picture);
  int wrong = 0;
  for (int i = 0; i < 320 * 200; ++i) {
    if (machine.pixels()[i] != expected[i] && ++wrong <= 10) {
      ADD_FAILURE() << frame << ": pixel (" << i % 320 << ", " << i / 320 << ") is " << int{machine.pixels()[i]}
                    << ", expected " << expected[i];
    }
  }
  EXPECT_EQ(wrong, 0) << frame << ": pixels that differ";
}

TEST(WholeFrame, ShadeviewDrawsTheTinyMesh) {
  Program program("shadeview");
  sv::Viewer& viewer = *program.viewer;
  const auto& image = static_cast<const sv::FrameImage&>(*program.variant.target);
  const std::uint8_t* pixelArea = image.pixelArea();

  viewer.runPass();
  expectScreen(program.machine, restFrame, "first frame at rest");
  EXPECT_EQ(viewer.store.visibleCount, 0);
  // The same angles again: the cleared image leaves no trace of the first frame.
  viewer.runPass();
  expectScreen(program.machine, restFrame, "second frame at rest");

  viewer.angleY = 180;
  viewer.runPass();
  expectScreen(program.machine, halfTurnFrame, "half a turn about Y");

  EXPECT_EQ(image.pixelArea(), pixelArea);
  EXPECT_EQ(image.words()[0], 2560);
  EXPECT_EQ(image.words()[1], 200);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(program.machine.palette()[i].red, i);
}

TEST(WholeFrame, SmoothviewResolvesTheTinyMeshIntoItsWindow) {
  Program program("smoothview");
  sv::Viewer& viewer = *program.viewer;
  viewer.runPass();
  expectScreen(program.machine, restWindow, "first frame at rest");
  viewer.runPass();
  expectScreen(program.machine, restWindow, "second frame at rest");
  viewer.angleY = 180;
  viewer.runPass();
  expectScreen(program.machine, halfTurnWindow, "half a turn about Y");
}

// Zoomed in so far that the corners leave the 16-bit range: the frames go on, black, and the
// object comes back unchanged when zoomed out again.
TEST(WholeFrame, ZoomingPastTheSixteenBitRangeSkipsFacesAndCarriesOn) {
  for (const char* name : {"shadeview", "smoothview"}) {
    Program program(name);
    sv::Viewer& viewer = *program.viewer;
    viewer.zoomObject(9999);
    viewer.runPass();
    expectScreen(program.machine, {}, name);
    for (int v = 1; v <= 4; ++v) EXPECT_NE(viewer.store.offRange[v], 0) << name << ", vertex " << v;
    viewer.zoomObject(-9999);
    viewer.runPass();
    expectScreen(program.machine, std::string(name) == "shadeview" ? restFrame : restWindow, name);
  }
}

}  // namespace
