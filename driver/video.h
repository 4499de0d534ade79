// What shows in graphics mode: the grey ramp, the frame image and its presentation, the frame rate.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"
#include "platform/machine.h"
#include "render/render_target.h"

namespace sv {

inline constexpr int frameImageWords = 32002;  // two header words and 320 x 200 pixel bytes

// Palette entries 0..maxShade become the greys (i, i, i).
void setGreyPalette(Machine& machine, float maxShade);

// The off-screen 320 x 200 image: allocated once, never moved, cleared in place after every frame.
class FrameImage final : public RenderTarget {
 public:
  static constexpr float acceptTop = 0.0f;
  static constexpr float acceptBottom = 200.0f;
  static constexpr int firstColumn = 0;
  static constexpr int lastColumn = screenWidth - 1;

  void create(Machine& machine) override;
  void drawVisibleFaces(MeshStore& store) override;
  void show(Machine& machine) override;  // presentFrame, then clearFrame

  void presentFrame(Machine& machine) const;
  void clearFrame();
  void writeFrameHeader();

  void put(int column, int row, std::int16_t value) {
    pixelArea_[row * screenWidth + column] = static_cast<std::uint8_t>(value);
  }
  const std::vector<std::uint16_t>& words() const { return image_; }
  const std::uint8_t* pixelArea() const { return pixelArea_; }

 private:
  std::vector<std::uint16_t> image_;
  std::uint8_t* pixelArea_ = nullptr;  // fixed at creation, valid for the whole run
};

// The frames-per-second count in the top-left corner.
class FrameRate {
 public:
  void start(Machine& machine) { lastSecond_ = machine.clockSeconds(); }
  void update(Machine& machine);
  float shown() const { return framesPerSecond_; }

 private:
  float frameCount_ = 0;
  float framesPerSecond_ = 0;
  float lastSecond_ = 0;
};

}  // namespace sv
