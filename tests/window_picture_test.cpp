/*
 * Checks the pixels drawn from a machine's text or graphics screen, and the PNG files saved from
 * them. The drawing tests choose a mode, put characters or video bytes into the machine, call
 * drawScreen and compare the resulting buffer. The file tests work in a temporary directory of
 * their own, since screenshots get names relative to the working directory, and use libpng to read
 * back what was saved.
 */
#include "platform/display/window_picture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/font.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

// Pixels are packed as alpha, red, green, blue from the top byte down, with alpha at 255.
constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t lightGrey = 0xFFAAAAAA;  // 6-bit 42 widened: (42 * 255 + 31) / 63 = 170

// The machine is built from the display and the clock, so both must be declared before it: members
// are constructed in order of declaration.
struct Screen {
  sv::HeadlessDisplay display;
  sv::VirtualClock clock{0, 0.01};
  sv::Machine machine{display, clock};
};

TEST(WindowPictureTest, TextScreenIsDrawnWithTheTallFontInLightGrey) {
  Screen screen;
  screen.machine.setTextMode();
  // Rows and columns count from 1 and a cell is 8x16 pixels, so row 2, column 3 starts at x 16, y
  // 16, and row 24, column 80 at x 632, y 368.
  screen.machine.moveCursor(2, 3);
  screen.machine.printText("A");
  screen.machine.moveCursor(24, 80);
  screen.machine.printText("g");  // the last column
  sv::ScreenPicture picture;
  sv::drawScreen(screen.machine, picture);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  ASSERT_EQ(picture.pixels.size(), 640u * 400u);
  const sv::Glyph16& a = sv::glyph8x16('A');
  const sv::Glyph16& g = sv::glyph8x16('g');
  int lit = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      bool ink = false;
      // Outside the two cells ink stays false, so the loop also proves that nothing else was
      // drawn.
      if (x >= 16 && x < 24 && y >= 16 && y < 32) ink = sv::glyphBit(a[y - 16], x - 16);
      if (x >= 632 && y >= 368 && y < 384) ink = sv::glyphBit(g[y - 368], x - 632);
      lit += ink;
      ASSERT_EQ(picture.pixels[y * 640 + x], ink ? lightGrey : black) << "x " << x << " y " << y;
    }
  }
  // The expected ink is read from the font itself, so a blank font would pass the loop above.
  EXPECT_GT(lit, 20);  // both glyphs have ink
}

TEST(WindowPictureTest, GraphicsScreenGoesThroughThePalette) {
  Screen screen;
  screen.machine.setGraphicsMode();
  // Components run from 0 to 63, in the order red, green, blue.
  screen.machine.setPaletteEntry(5, 63, 0, 21);
  screen.machine.setPaletteEntry(200, 32, 32, 32);
  screen.machine.writeVideoByte(0, 5);
  // Video bytes are addressed as row * 320 + column, so this is the bottom right pixel.
  screen.machine.writeVideoByte(199 * 320 + 319, 200);
  screen.machine.writeVideoByte(320 + 1, 5);
  sv::ScreenPicture picture;
  sv::drawScreen(screen.machine, picture);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  ASSERT_EQ(picture.pixels.size(), 320u * 200u);
  EXPECT_EQ(picture.pixels[0], 0xFFFF0055u);  // 21 widens to (21 * 255 + 31) / 63 = 85
  EXPECT_EQ(picture.pixels[321], 0xFFFF0055u);
  EXPECT_EQ(picture.pixels[199 * 320 + 319], 0xFF828282u);  // 32 widens to 130
  // The neighbours to the right of and below the first pixel were never written; a wrong row
  // length would show up here.
  EXPECT_EQ(picture.pixels[1], black);
  EXPECT_EQ(picture.pixels[320], black);
}

// The same picture is used for both modes, so drawScreen has to resize it, from 64000 to 256000
// pixels.
TEST(WindowPictureTest, PictureFollowsModeSwitches) {
  Screen screen;
  sv::ScreenPicture picture;
  screen.machine.setGraphicsMode();
  sv::drawScreen(screen.machine, picture);
  EXPECT_EQ(picture.pixels.size(), 320u * 200u);
  screen.machine.setTextMode();
  sv::drawScreen(screen.machine, picture);
  EXPECT_EQ(picture.pixels.size(), 640u * 400u);
  // Nothing was printed after the switch, so no trace of the earlier mode may remain.
  for (std::uint32_t pixel : picture.pixels) ASSERT_EQ(pixel, black);
}

// Runs each test inside an empty directory named after the process, so that runs side by side do
// not take each other's file numbers.
class ScreenshotTest : public testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("window_picture_test." + std::to_string(getpid()));
    // Files left by an earlier process with the same id would shift the numbers the tests expect.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Go back first: the working directory must not be the one being removed, and the next SetUp
    // reads it again.
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  fs::path home_, dir_;
};

// A file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ScreenshotTest, TakesTheFirstFreeNumberAndKeepsEveryFile) {
  sv::ScreenPicture picture{320, 200, std::vector<std::uint32_t>(320 * 200, black)};
  // Different colours in opposite corners reveal a flipped picture or swapped channels.
  picture.pixels[0] = 0xFFFF0055;
  picture.pixels[199 * 320 + 319] = 0xFF828282;
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // first save.
  std::ofstream("screenshot-0001.png") << "someone else's";
  std::ofstream("screenshot-0003.png") << "also kept";

  std::string whyNot;
  // Numbers 1 and 3 are taken, so the first save fills the gap at 2 and the next has to skip to 4.
  EXPECT_EQ(sv::saveScreenshot(picture, whyNot), "screenshot-0002.png") << whyNot;
  EXPECT_EQ(sv::saveScreenshot(picture, whyNot), "screenshot-0004.png") << whyNot;
  EXPECT_EQ(contents("screenshot-0001.png"), "someone else's");
  EXPECT_EQ(contents("screenshot-0003.png"), "also kept");

  // The saved picture reads back pixel for pixel.
  png_image image{};
  // libpng's simplified interface refuses an image whose version is not set.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "screenshot-0002.png")) << image.message;
  EXPECT_EQ(image.width, 320u);
  EXPECT_EQ(image.height, 200u);
  // Chosen between the two read calls: libpng then converts to three bytes a pixel, 192000 in all.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  for (int i = 0; i < 320 * 200; ++i) {
    // The RGB format has no alpha, so it is put back before comparing.
    const std::uint32_t pixel = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    ASSERT_EQ(pixel, picture.pixels[i]) << "pixel " << i;
  }
}

TEST_F(ScreenshotTest, TextScreenIsSavedAtItsFullSize) {
  Screen screen;
  screen.machine.setTextMode();
  screen.machine.printLine("Press a key");
  sv::ScreenPicture picture;
  sv::drawScreen(screen.machine, picture);
  std::string whyNot;
  ASSERT_EQ(sv::saveScreenshot(picture, whyNot), "screenshot-0001.png") << whyNot;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "screenshot-0001.png")) << image.message;
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 400u);
  // Only the header was read, so the read state must be freed by hand; png_image_finish_read would
  // have done it.
  png_image_free(&image);
}

}  // namespace
