// Graphics mode output: grey ramp, frame image, presentation and the frame-rate display.
#include "driver/video.h"

#include <algorithm>
#include <cstring>

#include "render/rasterizer.h"

namespace sv {

void setGreyPalette(Machine& machine, float maxShade) {
  const float last = maxShade;
  for (int i = 0; i <= last; ++i) machine.setPaletteEntry(i, i, i, i);
}

void FrameImage::create(Machine&) {
  image_.assign(frameImageWords, 0);
  writeFrameHeader();
  pixelArea_ = reinterpret_cast<std::uint8_t*>(image_.data() + 2);
}

void FrameImage::writeFrameHeader() {
  image_[0] = screenWidth * 8;  // width in bits
  image_[1] = screenHeight;
}

void FrameImage::drawVisibleFaces(MeshStore& store) { sv::drawVisibleFaces(store, *this); }

void FrameImage::presentFrame(Machine& machine) const { machine.putImage(image_.data()); }

void FrameImage::clearFrame() {
  std::memset(pixelArea_, 0, static_cast<std::size_t>(screenWidth) * screenHeight);
  writeFrameHeader();
}

void FrameImage::show(Machine& machine) {
  presentFrame(machine);
  clearFrame();
}

void FrameRate::update(Machine& machine) {
  const float now = machine.clockSeconds();
  // The clock starts again at midnight; a reading below the window's start closes it too, or the
  // figure would freeze for nearly a day.
  if (static_cast<double>(lastSecond_) + 1 < now || now < lastSecond_) {
    lastSecond_ = now;
    framesPerSecond_ = frameCount_;
    frameCount_ = 0;
  }
  frameCount_ = frameCount_ + 1;
  machine.moveCursor(1, 1);
  machine.printNumber(framesPerSecond_);
}

}  // namespace sv
