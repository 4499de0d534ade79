// What the rasterizer draws into.
#pragma once

#include <concepts>
#include <cstdint>

namespace sv {

// A face is drawn only when its rows lie strictly between acceptTop and acceptBottom, and every
// such row must lie inside the target; columns are tested against firstColumn..lastColumn, so
// putPixel is only ever handed a pixel the target holds. A target may also hand out a row,
// pixelRow(target, row) pointing at its column firstColumn, for writing spans straight into it.
template <class Target>
concept PixelTarget = requires(Target& target, int column, int row, std::int16_t value) {
  { Target::acceptTop } -> std::convertible_to<float>;
  { Target::acceptBottom } -> std::convertible_to<float>;
  { Target::firstColumn } -> std::convertible_to<int>;
  { Target::lastColumn } -> std::convertible_to<int>;
  putPixel(target, column, row, value);
};

}  // namespace sv
