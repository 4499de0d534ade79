#include "platform/display/window_scaling.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/display/window_layout.h"

namespace {

using sv::Size;

constexpr Size graphics{320, 200};
constexpr Size text{640, 400};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
using RendererPtr = std::unique_ptr<SDL_Renderer, decltype(&SDL_DestroyRenderer)>;
using TexturePtr = std::unique_ptr<SDL_Texture, decltype(&SDL_DestroyTexture)>;

std::vector<std::uint32_t> randomScreen(Size screen, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(screen.width) * screen.height);
  for (std::uint32_t& pixel : pixels) pixel = 0xFF000000u | (random() & 0xFFFFFFu);
  return pixels;
}

// An output of the given size in the window surface's format on X (the alpha byte unused), drawn
// by SDL's own software renderer.
struct Output {
  explicit Output(Size size)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32, SDL_PIXELFORMAT_RGB888),
                &SDL_FreeSurface),
        renderer(surface ? SDL_CreateSoftwareRenderer(surface.get()) : nullptr, &SDL_DestroyRenderer) {}
  TexturePtr texture(Size size, SDL_TextureAccess access, SDL_ScaleMode scale, std::uint32_t format) {
    TexturePtr made(SDL_CreateTexture(renderer.get(), format, access, size.width, size.height), &SDL_DestroyTexture);
    if (made) SDL_SetTextureScaleMode(made.get(), scale);
    return made;
  }
  std::uint32_t pixel(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] & 0xFFFFFFu;
  }
  SurfacePtr surface;
  RendererPtr renderer;
};

// The screen as the window drew it with the renderer doing the scaling: whole pixels by nearest
// neighbour into the intermediate picture, the rest by linear filtering, black around it.
void drawScaledByRenderer(Output& output, Size screen, const std::vector<std::uint32_t>& pixels,
                          const sv::PictureLayout& layout) {
  TexturePtr source =
      output.texture(screen, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest, SDL_PIXELFORMAT_ARGB8888);
  TexturePtr scaled = output.texture(sv::intermediateSize(screen, layout), SDL_TEXTUREACCESS_TARGET,
                                     SDL_ScaleModeLinear, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_TRUE(source && scaled) << SDL_GetError();
  SDL_UpdateTexture(source.get(), nullptr, pixels.data(), screen.width * 4);
  SDL_SetRenderTarget(output.renderer.get(), scaled.get());
  SDL_RenderCopy(output.renderer.get(), source.get(), nullptr, nullptr);
  SDL_SetRenderTarget(output.renderer.get(), nullptr);
  SDL_SetRenderDrawColor(output.renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(output.renderer.get());
  const SDL_Rect where{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(output.renderer.get(), scaled.get(), nullptr, &where);
  SDL_RenderFlush(output.renderer.get());
}

// The same with the picture scaled by PictureScaler and copied at 1:1.
void drawScaledByScaler(Output& output, Size screen, const std::vector<std::uint32_t>& pixels,
                        const sv::PictureLayout& layout, sv::PictureScaler& scaler) {
  const Size rectangle{layout.width, layout.height};
  TexturePtr picture =
      output.texture(rectangle, SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest, SDL_PIXELFORMAT_RGB888);
  ASSERT_TRUE(picture) << SDL_GetError();
  scaler.prepare(screen, sv::intermediateSize(screen, layout), rectangle);
  void* locked = nullptr;
  int pitch = 0;
  ASSERT_EQ(SDL_LockTexture(picture.get(), nullptr, &locked, &pitch), 0) << SDL_GetError();
  scaler.scale(pixels.data(), static_cast<std::uint32_t*>(locked), pitch / 4);
  SDL_UnlockTexture(picture.get());
  SDL_SetRenderDrawColor(output.renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(output.renderer.get());
  const SDL_Rect where{layout.x, layout.y, layout.width, layout.height};
  SDL_RenderCopy(output.renderer.get(), picture.get(), nullptr, &where);
  SDL_RenderFlush(output.renderer.get());
}

// Every pixel of the output the same both ways; the first difference when not.
void expectSamePicture(Size screen, Size size, bool aspect, unsigned seed, sv::PictureScaler& scaler) {
  SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height << " in " << size.width << "x" << size.height
                                  << (aspect ? " with" : " without") << " aspect");
  const std::vector<std::uint32_t> pixels = randomScreen(screen, seed);
  const sv::PictureLayout layout = sv::layoutPicture(screen, size, aspect);
  Output byRenderer(size), byScaler(size);
  ASSERT_TRUE(byRenderer.renderer && byScaler.renderer) << SDL_GetError();
  drawScaledByRenderer(byRenderer, screen, pixels, layout);
  drawScaledByScaler(byScaler, screen, pixels, layout, scaler);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      if (byRenderer.pixel(x, y) != byScaler.pixel(x, y)) {
        FAIL() << "first difference at x " << x << " y " << y << ": " << std::hex << byRenderer.pixel(x, y)
               << " drawn by the renderer, " << byScaler.pixel(x, y) << " scaled (the picture at " << std::dec
               << layout.x << "," << layout.y << ", " << layout.width << "x" << layout.height << ")";
      }
    }
  }
}

TEST(WindowScalingTest, TheSamePixelsAsTheSoftwareRenderer) {
  struct Case {
    Size screen, output;
    bool aspect;
  };
  const Case cases[] = {
      {graphics, {960, 720}, true},     // the first window: 3 x 3.6, only rows filtered
      {graphics, {960, 720}, false},    // exactly three times, black above and below
      {graphics, {640, 480}, true},     // 2 x 2.4
      {graphics, {1920, 1440}, true},   // 6 x 7.2
      {graphics, {1000, 750}, true},    // columns filtered too
      {graphics, {320, 240}, true},     // the smallest window
      {graphics, {321, 241}, false},    // just past the screen in both directions
      {graphics, {1920, 1080}, true},   // black left and right
      {graphics, {1280, 1024}, false},  // 4 x 4, black above and below
      {graphics, {4400, 3300}, true},   // past the intermediate's 4096 a side: factor 12, not 13
      {graphics, {4100, 2000}, false},  // factor 12 of 12.8 across, 10 down
      {text, {960, 720}, true},         // 1.5 x 1.8, every column and row filtered
      {text, {960, 720}, false},       {text, {320, 240}, true},  // smaller than the screen: the filter shrinks it
      {text, {1920, 1080}, true},                                 // 2 x 2.7
      {text, {2560, 1600}, false},                                // exactly four times
      {text, {4400, 3300}, true},                                 // factor 6 of 6.9 across, capped
  };
  for (const auto loops : {sv::PictureScaler::Loops::tuned, sv::PictureScaler::Loops::plain}) {
    SCOPED_TRACE(loops == sv::PictureScaler::Loops::tuned ? "tuned loops" : "plain loops");
    sv::PictureScaler scaler(loops);  // one for all, as the window keeps one through its size changes
    unsigned seed = 1;
    for (const Case& c : cases) expectSamePicture(c.screen, c.output, c.aspect, seed++, scaler);
  }
}

TEST(WindowScalingTest, TheSamePixelsAtManyWindowSizes) {
  sv::PictureScaler scaler;  // the tuned loops, as the window uses them
  unsigned seed = 100;
  for (const Size screen : {graphics, text}) {
    for (const bool aspect : {true, false}) {
      for (int width = 320; width <= 2200; width += 173) {
        for (int height = 240; height <= 1700; height += 211) {
          expectSamePicture(screen, {width, height}, aspect, seed++, scaler);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
