// The frame image: its header, the faces drawn into it, its presentation and its clear.
#include "targets/frame_image.h"

#include <algorithm>
#include <cstring>

#include "render/rasterizer.h"

namespace sv {

void FrameImage::create() {
  image_.assign(frameImageWords, 0);
  writeFrameHeader();
  pixelArea_ = reinterpret_cast<std::uint8_t*>(image_.data() + 2);
  rowWritten_.assign(screenHeight, 0);
}

void FrameImage::writeFrameHeader() {
  image_[0] = screenWidth * 8;  // width in bits
  image_[1] = screenHeight;
}

void FrameImage::drawVisibleFaces(const MeshStore& store, RenderState& render) {
  sv::drawVisibleFaces(store, render, *this);
}

void FrameImage::drawTakenFaces(const MeshStore& store, RenderState& render, const DrawnFace* faces, int count) {
  sv::drawTakenFaces(store, render, *this, faces, count);
}

void FrameImage::drawBand(const MeshStore& store, RenderState& render, RowBand band, const std::int16_t* positions,
                          int count) {
  drawListedFaces(store, render, *this, band, positions, count);
}

void FrameImage::presentFrame(Machine& machine) const { machine.putImage(image_.data()); }

void FrameImage::clearFrame() {
  std::memset(pixelArea_, 0, static_cast<std::size_t>(screenWidth) * screenHeight);
  writeFrameHeader();
  std::fill(rowWritten_.begin(), rowWritten_.end(), 0);
}

// What putImage and the clear do, with the image's header as create and every clear write it:
// runs of rows that hold nothing are only zeroed on the screen, the others copied and cleared a
// few rows at a time, while they are still in the cache.
void FrameImage::show(Machine& machine) {
  constexpr int rowsAtOnce = 8;
  for (int row = 0; row < screenHeight;) {
    const std::uint8_t written = rowWritten_[row];
    int end = row + 1;
    while (end < screenHeight && end - row < rowsAtOnce && rowWritten_[end] == written) ++end;
    const int offset = row * screenWidth, bytes = (end - row) * screenWidth;
    if (written) {
      machine.writeVideoBytes(offset, pixelArea_ + offset, bytes);
      std::memset(pixelArea_ + offset, 0, static_cast<std::size_t>(bytes));
    } else {
      machine.fillVideoBytes(offset, 0, bytes);
    }
    row = end;
  }
  writeFrameHeader();
  std::fill(rowWritten_.begin(), rowWritten_.end(), 0);
}

}  // namespace sv
