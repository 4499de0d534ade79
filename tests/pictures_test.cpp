#include "tools/pictures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  EXPECT_EQ(sv::scalePicture(picture, 1).pixels, picture.pixels);
  EXPECT_EQ(sv::scalePicture(picture, 16).pixels.size(), 3u * 16 * 2 * 16);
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
  EXPECT_EQ(data, std::string("P5\n2 2\n255\n\x00\x3f\xc8\xff", 15));
}

TEST_F(PictureFileTest, WritingWhereNoFileCanBeIsAnError) {
  const std::string path = (dir_ / "missing" / "p").string();
  EXPECT_THROW(sv::writePgm(path + ".pgm", sv::Picture{1, 1, {0}}), sv::PictureError);
  EXPECT_THROW(sv::writePng(path + ".png", sv::Picture{1, 1, {0}}, sv::Palette{}), sv::PictureError);
  sv::GifWriter gif(path + ".gif");
  EXPECT_THROW(gif.add(sv::Picture{1, 1, {0}}, sv::Palette{}), sv::PictureError);
}

// Frames that repeat, change in one spot, or change only their palette must all come back as
// they were once laid over each other, each through its own palette.
TEST_F(PictureFileTest, GifFramesComeBackWhole) {
  constexpr int w = 6, h = 4;
  sv::Palette grey{}, red{};
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<std::uint8_t>(i);
    grey[i] = {c, c, c};
    red[i] = {c, 0, 0};
  }
  sv::Picture first{w, h, std::vector<std::uint8_t>(w * h, 0)};
  for (int i = 0; i < w * h; ++i) first.pixels[i] = static_cast<std::uint8_t>(i);
  sv::Picture spot = first;
  spot.pixels[2 * w + 3] = 63;
  spot.pixels[1 * w + 4] = 62;
  const std::vector<std::pair<const sv::Picture*, const sv::Palette*>> frames = {
      {&first, &grey}, {&first, &grey}, {&spot, &grey}, {&spot, &red}, {&spot, &grey}};
  {
    sv::GifWriter gif((dir_ / "a.gif").string());
    for (const auto& [picture, palette] : frames) gif.add(*picture, *palette);
    EXPECT_EQ(gif.frames(), 5);
    gif.close();
  }

  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir_ / "a.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr) << GifErrorString(error);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 5);
  EXPECT_EQ(gif->SWidth, w);
  EXPECT_EQ(gif->SHeight, h);
  // Composited in colour, as a viewer shows them.
  std::vector<GifColorType> canvas(w * h, GifColorType{0, 0, 0});
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& image = gif->SavedImages[k];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        canvas[(d.Top + y) * w + d.Left + x] = map->Colors[image.RasterBits[y * d.Width + x]];
      }
    }
    const auto& [picture, palette] = frames[k];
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
  EXPECT_EQ((std::vector<int>{changed.Left, changed.Top, changed.Width, changed.Height}),
            (std::vector<int>{3, 1, 2, 2}));
  DGifCloseFile(gif, &error);
}

}  // namespace
