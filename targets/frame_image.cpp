// The frame image: its header, the faces drawn into it, its presentation and its clear.
#include "targets/frame_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "render/face_source.h"
#include "render/lanes.h"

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

template class DrawingTarget<FrameImage>;

void FrameImage::presentFrame(Machine& machine) const { machine.putImage(image_.data()); }

void FrameImage::clearFrame() {
  std::memset(pixelArea_, 0, static_cast<std::size_t>(screenWidth) * screenHeight);
  writeFrameHeader();
  std::fill(rowWritten_.begin(), rowWritten_.end(), 0);
}

namespace {

// The columns from a row's first non-zero byte to its last, end exclusive (first == end for a row
// of zeros): the whole row read as 320 flags, one a byte, in five 64-bit words, then the outer
// words that hold one, with no branch that depends on the picture.
std::pair<int, int> inkColumns(const std::uint8_t* row) {
  constexpr int words = screenWidth / 64;
  static_assert(screenWidth % 64 == 0 && words < 32);
  std::uint64_t ink[words];  // bit i of word w: byte 64 w + i is not zero
  const lanes::Simd<std::uint8_t, 16> d;
  const auto zeroBytes = [row, d](int at) {
    return static_cast<std::uint64_t>(lanes::BitsFromMask(lanes::Eq(lanes::LoadU(d, row + at), lanes::Zero(d))));
  };
  for (int w = 0; w < words; ++w) {
    ink[w] = ~(zeroBytes(64 * w) | zeroBytes(64 * w + 16) << 16 | zeroBytes(64 * w + 32) << 32 |
               zeroBytes(64 * w + 48) << 48);
  }
  std::uint32_t inkWords = 0;
  for (int w = 0; w < words; ++w) inkWords |= static_cast<std::uint32_t>(ink[w] != 0) << w;
  if (inkWords == 0) return {0, 0};
  const int firstWord = std::countr_zero(inkWords), lastWord = 31 - std::countl_zero(inkWords);
  return {64 * firstWord + std::countr_zero(ink[firstWord]), 64 * lastWord + 64 - std::countl_zero(ink[lastWord])};
}

}  // namespace

// What putImage and the clear do, with the image's header as create and every clear write it. Only
// the box of rows drawn in and of columns between the first and the last non-zero byte in them is
// copied and cleared; the machine zeroes what it may hold outside.
void FrameImage::show(Machine& machine) {
  int top = 0, bottom = screenHeight;
  while (top < bottom && !rowWritten_[top]) ++top;
  while (bottom > top && !rowWritten_[bottom - 1]) --bottom;
  constexpr int words = screenWidth / 8;
  std::uint64_t drawn[words] = {};  // the rows or-ed together
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = pixelArea_ + y * screenWidth;
    for (int w = 0; w < words; ++w) {
      std::uint64_t word;
      std::memcpy(&word, row + 8 * w, sizeof word);
      drawn[w] |= word;
    }
  }
  std::uint8_t drawnBytes[screenWidth];
  std::memcpy(drawnBytes, drawn, sizeof drawnBytes);
  const auto [first, end] = inkColumns(drawnBytes);
  machine.putVideoImage(pixelArea_, top, bottom, first, end);
  // Whole pieces of sixteen bytes: outside first..end - 1 the rows are zero already.
  constexpr int piece = 16;
  for (int y = top; y < bottom; ++y) {
    std::uint8_t* row = pixelArea_ + y * screenWidth;
    for (int c = first - first % piece; c < end; c += piece) std::memset(row + c, 0, piece);
  }
  writeFrameHeader();
  std::fill(rowWritten_.begin() + top, rowWritten_.begin() + bottom, 0);
}

}  // namespace sv
