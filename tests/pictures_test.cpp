/*
 * Checks how pictures are scaled and how they are written as PGM, PNG and GIF. Scaling and the GIF
 * delay are compared with values worked out by hand, while the file tests write into a temporary
 * directory made anew for each test. The PGM is compared byte by byte; the GIF is decoded with
 * giflib and its frames are laid over each other before the colours are compared. The GIF tests
 * are built only where VIEWER_HAVE_PNG_GIF is defined.
 */
#include "tools/pictures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef VIEWER_HAVE_PNG_GIF
#include <gif_lib.h>
#endif
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/new_file.h"

namespace {

namespace fs = std::filesystem;

TEST(PicturesTest, ScalingRepeatsEveryPixelAsABlock) {
  const sv::Picture picture{3, 2, {1, 2, 3, 4, 5, 6}};
  const sv::Picture scaled = sv::scalePicture(picture, 2);
  EXPECT_EQ(scaled.width, 6);
  EXPECT_EQ(scaled.height, 4);
  EXPECT_EQ(scaled.pixels, (std::vector<std::uint8_t>{1, 1, 2, 2, 3, 3,  //
                                                      1, 1, 2, 2, 3, 3,  //
                                                      4, 4, 5, 5, 6, 6,  //
                                                      4, 4, 5, 5, 6, 6}));
  // Scale 1 must leave the pixels as they are.
  EXPECT_EQ(sv::scalePicture(picture, 1).pixels, picture.pixels);
  EXPECT_EQ(sv::scalePicture(picture, 16).pixels.size(), 3u * 16 * 2 * 16);
}

// Whole rows repeated to the 4:3 shape, nearest row: 5 rows become 6 at scale 1, 10 rows become 12
// at scale 2 (each row's centre, (2r + 1) / 2 output rows down, maps back to the nearest source row).
TEST(PicturesTest, AspectRepeatsWholeRows) {
  // Each value is ten times its row plus its column, so a wrong pixel tells where it was taken
  // from.
  const sv::Picture picture{2, 5, {0, 1, 10, 11, 20, 21, 30, 31, 40, 41}};
  const sv::Picture once = sv::scalePicture(picture, 1, true);
  EXPECT_EQ(once.width, 2);
  ASSERT_EQ(once.height, 6);
  EXPECT_EQ(once.pixels, (std::vector<std::uint8_t>{0, 1, 10, 11, 20, 21, 20, 21, 30, 31, 40, 41}));

  const sv::Picture twice = sv::scalePicture(picture, 2, true);
  EXPECT_EQ(twice.width, 4);
  ASSERT_EQ(twice.height, 12);
  // Output row y takes source row (2y + 1) * 5 / 24, rounded down: y = 2 gives 25 / 24, row 1, and
  // y = 5 gives 55 / 24, row 2. Rows 1 and 3 so appear three times, the others twice.
  const int rows[] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4};
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(twice.pixels[y * 4 + x], rows[y] * 10 + x / 2) << y << ", " << x;
  }
}

// The screen at 4:3: 320 x 240, where every fifth row from row 2 on is shown twice.
TEST(PicturesTest, AspectMakesTheScreenFourByThree) {
  sv::Picture screen{320, 200, std::vector<std::uint8_t>(320 * 200)};
  // Every pixel holds its row number; the last, 199, still fits in a byte.
  for (int y = 0; y < 200; ++y) std::fill_n(screen.pixels.begin() + y * 320, 320, static_cast<std::uint8_t>(y));
  const sv::Picture shown = sv::scalePicture(screen, 1, true);
  ASSERT_EQ(shown.width, 320);
  ASSERT_EQ(shown.height, 240);
  const int inGroup[] = {0, 1, 2, 2, 3, 4};
  for (int y = 0; y < 240; ++y) {
    // Each group of six output rows shows five source rows. Row 9 is the fourth of the second
    // group: 5 + 2 = 7; the last, 239, gives 39 * 5 + 4 = 199.
    const int source = y / 6 * 5 + inGroup[y % 6];
    EXPECT_TRUE(std::all_of(shown.pixels.begin() + y * 320, shown.pixels.begin() + (y + 1) * 320,
                            [&](std::uint8_t p) { return p == source; }))
        << "row " << y;
  }
  // The height grows by the scale and by 6 / 5: 200 * 3 * 6 / 5 = 720.
  const sv::Picture large = sv::scalePicture(screen, 3, true);
  EXPECT_EQ(large.width, 960);
  EXPECT_EQ(large.height, 720);
}

TEST(PicturesTest, GifDelayIsTheClockStepInHundredths) {
  // Steps are rounded to the nearest hundredth, halves upwards (0.025 gives 3), and kept between 2
  // and 65535, the most that GIF's 16-bit delay field holds: 0.001 is raised to 2, and 1000
  // seconds, 100000 hundredths, is cut to 65535.
  const std::pair<double, int> cases[] = {{0, 2},        {0.001, 2}, {0.014, 2},      {0.02, 2},
                                          {0.025, 3},    {0.03, 3},  {0.034, 3},      {0.035, 4},
                                          {1.0 / 30, 3}, {0.5, 50},  {655.35, 65535}, {1000, 65535}};
  for (const auto& [step, delay] : cases) EXPECT_EQ(sv::gifDelay(step), delay) << step;
}

class PictureFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pictures_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PictureFileTest, PgmHoldsTheIndices) {
  sv::writePgm((dir_ / "p.pgm").string(), sv::Picture{2, 2, {0, 63, 200, 255}});
  std::ifstream file(dir_ / "p.pgm", std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(file), {}};
  // The length is given because the first pixel is a zero byte, which would otherwise end the
  // string: 11 bytes of header and 4 pixels make 15.
  EXPECT_EQ(data, std::string("P5\n2 2\n255\n\x00\x3f\xc8\xff", 15));
}

TEST_F(PictureFileTest, WritingWhereNoFileCanBeIsAnError) {
  // The directory "missing" is never made, so neither file can be created.
  const std::string path = (dir_ / "missing" / "p").string();
  EXPECT_THROW(sv::writePgm(path + ".pgm", sv::Picture{1, 1, {0}}), sv::PictureError);
  EXPECT_THROW(sv::writePng(path + ".png", sv::Picture{1, 1, {0}}, sv::Palette{}), sv::PictureError);
}

#ifdef VIEWER_HAVE_PNG_GIF
// A full disk is named in the system's words, wherever in the file the writing stops.
TEST_F(PictureFileTest, AGifOnAFullDiskSaysSo) {
  // On Linux this device opens normally, but every write to it fails for lack of space.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  sv::GifWriter gif(full, "a.gif", 2);
  // Buffering may put off the failing write, so the error may come from add or from close; the
  // test passes with either.
  try {
    gif.add(sv::Picture{1, 1, {0}}, sv::Palette{});
    gif.close();
    ADD_FAILURE() << "the GIF was written to a full disk";
  } catch (const sv::PictureError& error) {
    EXPECT_STREQ(error.what(), "cannot write a.gif: No space left on device");
  }
  ::close(full);
}

// Frames that repeat, change in one spot, or change only their palette must all come back as
// they were once laid over each other, each through its own palette.
TEST_F(PictureFileTest, GifFramesComeBackWhole) {
  constexpr int w = 6, h = 4;
  sv::Palette grey{}, red{};
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<std::uint8_t>(i);
    // The two palettes differ in green and blue for every index but 0, so a frame drawn through
    // the wrong one is noticed.
    grey[i] = {c, c, c};
    red[i] = {c, 0, 0};
  }
  sv::Picture first{w, h, std::vector<std::uint8_t>(w * h, 0)};
  // The 24 pixels all differ, so a shifted or misplaced one cannot go unnoticed.
  for (int i = 0; i < w * h; ++i) first.pixels[i] = static_cast<std::uint8_t>(i);
  sv::Picture spot = first;
  // The changes are at column 3, row 2 and column 4, row 1, diagonal neighbours, so the smallest
  // rectangle around both is 2 x 2.
  spot.pixels[2 * w + 3] = 63;
  spot.pixels[1 * w + 4] = 62;
  const std::vector<std::pair<const sv::Picture*, const sv::Palette*>> frames = {
      {&first, &grey}, {&first, &grey}, {&spot, &grey}, {&spot, &red}, {&spot, &grey}};
  {
    // The writer is closed before the file is committed, and both are gone at the end of this
    // block, before the GIF is read back.
    sv::NewFile file((dir_ / "a.gif").string());
    sv::GifWriter gif(file.descriptor(), file.shown(), 7);
    for (const auto& [picture, palette] : frames) gif.add(*picture, *palette);
    EXPECT_EQ(gif.frames(), 5);
    gif.close();
    file.commit(false);
  }

  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir_ / "a.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 5);
  for (int k = 0; k < gif->ImageCount; ++k) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 7) << "frame " << k + 1;
  }
  EXPECT_EQ(gif->SWidth, w);
  EXPECT_EQ(gif->SHeight, h);
  // Composited in colour, as a viewer shows them.
  std::vector<GifColorType> canvas(w * h, GifColorType{0, 0, 0});
  // The canvas is not cleared between frames, so whatever a smaller frame leaves uncovered must
  // already be right from the frames before it.
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    // A frame's own colour map comes before the one shared by the whole GIF.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        canvas[(d.Top + y) * w + d.Left + x] = map->Colors[image.RasterBits[y * d.Width + x]];
      }
    }
    const auto& [picture, palette] = frames[k];
    // The whole canvas is compared, not just the frame's rectangle, so a change left out of that
    // rectangle is found as well.
    for (int i = 0; i < w * h; ++i) {
      const sv::PaletteEntry entry = (*palette)[picture->pixels[i]];
      EXPECT_EQ(canvas[i].Red, sv::expandComponent(entry.red)) << "frame " << k + 1 << ", pixel " << i;
      EXPECT_EQ(canvas[i].Green, sv::expandComponent(entry.green)) << "frame " << k + 1 << ", pixel " << i;
      EXPECT_EQ(canvas[i].Blue, sv::expandComponent(entry.blue)) << "frame " << k + 1 << ", pixel " << i;
    }
  }
  // The repeated frame is one pixel; the spot's frame covers just the rectangle that changed.
  EXPECT_EQ(gif->SavedImages[1].ImageDesc.Width * gif->SavedImages[1].ImageDesc.Height, 1);
  const GifImageDesc& changed = gif->SavedImages[2].ImageDesc;
  // Columns 3 to 4 and rows 1 to 2 hold both changed pixels.
  EXPECT_EQ((std::vector<int>{changed.Left, changed.Top, changed.Width, changed.Height}),
            (std::vector<int>{3, 1, 2, 2}));
  DGifCloseFile(gif, &error);
}
#endif

}  // namespace
