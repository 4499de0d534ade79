// The screen scaled to the window's picture rectangle on the processor, for SDL's software
// renderer: the same pixels its two steps make (whole pixels by nearest neighbour into the
// intermediate picture, then its bilinear filter to the rectangle), worked out from the screen
// directly, in a fraction of the time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display/window_layout.h"

namespace sv {

class PictureScaler {
 public:
  // The filter's loops: the tuned ones where the processor has them (SSE2), or their plain twins,
  // which give the same pixels and which tests compare with them.
  enum class Loops { tuned, plain };
  explicit PictureScaler(Loops loops = Loops::tuned) : loops_(loops) {}

  // For a screen of this size, through the intermediate picture (intermediateSize), to the
  // rectangle's size. Cheap to call again with the same sizes.
  void prepare(Size screen, Size intermediate, Size rectangle);

  // screen: the screen's pixels, row-major; out: the rectangle's first pixel, rows pitch pixels
  // apart. Each of a pixel's four bytes is filtered alone, so the order of the components is the
  // screen's.
  void scale(const std::uint32_t* screen, std::uint32_t* out, int pitch);

 private:
  // One pixel of the rectangle along one axis: the two screen pixels the filter reads and the
  // second one's weight in 128ths (0 when the first alone counts).
  struct Tap {
    int first = 0, second = 0, weight = 0;
    bool operator==(const Tap&) const = default;
  };
  static std::vector<Tap> taps(int screenSide, int intermediateSide, int rectangleSide);
  struct WeightedColumn {
    std::uint32_t x, first;  // the second screen column is first + 1
    std::uint32_t weights;   // 128 - weight in the low half, the weight in the high one
  };
  void filterAcross(std::uint32_t* row) const;
  void filterAcrossPlain(std::uint32_t* row) const;

  Loops loops_;
  Size screen_, intermediate_, rectangle_;
  std::vector<Tap> rows_;
  // The columns that copy one screen column: as a plain table of screen columns when no column is
  // weighted (whole-pixel widths), else each with its place, beside the weighted ones.
  std::vector<std::uint32_t> columnFirst_;
  struct Column {
    std::uint32_t x, first;
  };
  std::vector<Column> unweighted_;
  std::vector<WeightedColumn> weighted_;
  // One screen row after the vertical step: each component times 128 (15 bits), and back in 8 bits.
  std::vector<std::uint16_t> wide_;
  std::vector<std::uint32_t> blended_;
};

}  // namespace sv
