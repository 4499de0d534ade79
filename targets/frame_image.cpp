// The frame image: its header, the faces drawn into it, its presentation and its clear.
#include "targets/frame_image.h"

#include <cstring>

#include "render/rasterizer.h"

namespace sv {

void FrameImage::create() {
  image_.assign(frameImageWords, 0);
  writeFrameHeader();
  pixelArea_ = reinterpret_cast<std::uint8_t*>(image_.data() + 2);
}

void FrameImage::writeFrameHeader() {
  image_[0] = screenWidth * 8;  // width in bits
  image_[1] = screenHeight;
}

void FrameImage::drawVisibleFaces(const MeshStore& store, RenderState& render) {
  sv::drawVisibleFaces(store, render, *this);
}

void FrameImage::presentFrame(Machine& machine) const { machine.putImage(image_.data()); }

void FrameImage::clearFrame() {
  std::memset(pixelArea_, 0, static_cast<std::size_t>(screenWidth) * screenHeight);
  writeFrameHeader();
}

void FrameImage::show(Machine& machine) {
  presentFrame(machine);
  clearFrame();
}

}  // namespace sv
