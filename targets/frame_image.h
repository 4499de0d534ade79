// shadeview's render target: the off-screen 320 x 200 image, put on the screen whole.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "targets/drawing_target.h"

namespace sv {

inline constexpr int frameImageWords = 32002;  // two header words and 320 x 200 pixel bytes

// Allocated once, never moved, cleared in place after every frame.
class FrameImage final : public DrawingTarget<FrameImage> {
 public:
  static constexpr float acceptTop = 0.0f;
  static constexpr float acceptBottom = 200.0f;
  static constexpr int firstColumn = 0;
  static constexpr int lastColumn = screenWidth - 1;

  void create() override;
  void show(Machine& machine) override;  // presentFrame, then clearFrame, in one pass
  void presentFrame(Machine& machine) const;
  void clearFrame();

  const std::vector<std::uint16_t>& words() const { return image_; }
  const std::uint8_t* pixelArea() const { return pixelArea_; }

  // The rasterizer's store: the low 8 bits of the value.
  friend void putPixel(FrameImage& image, int column, int row, std::int16_t value) {
    image.rowWritten_[row] = 1;
    image.pixelArea_[row * screenWidth + column] = static_cast<std::uint8_t>(value);
  }
  // The same store for a whole span: the row from column 0.
  friend std::uint8_t* pixelRow(FrameImage& image, int row) {
    image.rowWritten_[row] = 1;
    return image.pixelArea_ + row * screenWidth;
  }

 private:
  void writeFrameHeader();

  // 1 for a row that may hold a pixel since the last clear; every other row is all zero. One byte
  // a row, so that threads drawing bands of rows never share one.
  std::vector<std::uint8_t> rowWritten_;

  std::vector<std::uint16_t> image_;
  std::uint8_t* pixelArea_ = nullptr;  // fixed at creation, valid for the whole run
};

// Instantiated once, in frame_image.cpp.
extern template class DrawingTarget<FrameImage>;

}  // namespace sv
