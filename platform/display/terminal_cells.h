// The terminal as a grid of character cells: what a frame should show, and the escape sequences
// that rewrite only the cells that differ from the frame shown before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv {

// A colour as the terminal is told it: the terminal's own default, an xterm palette index, or
// 24-bit red, green, blue.
using CellColour = std::uint32_t;
inline constexpr CellColour defaultColour = 0xFF000000;
constexpr CellColour paletteColour(int index) { return 0x01000000u | static_cast<std::uint32_t>(index & 0xFF); }
constexpr CellColour rgbColour(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red & 0xFF) << 16 | static_cast<std::uint32_t>(green & 0xFF) << 8 |
         static_cast<std::uint32_t>(blue & 0xFF);
}

struct Cell {
  char32_t glyph = U' ';  // a space shows only its background; keep its foreground equal to it
  CellColour foreground = defaultColour;
  CellColour background = defaultColour;
  bool operator==(const Cell&) const = default;
};

class CellScreen {
 public:
  // Appends to out what turns the terminal into cells (columns x rows, row-major, the first of
  // them at column left and row top of the terminal, counted from 0): the cells that changed
  // since the last update, or all of them after a change of size or place or invalidate().
  void update(const std::vector<Cell>& cells, int columns, int rows, std::string& out, int left = 0, int top = 0);

  // The terminal's content is unknown (resized, disturbed): the next update redraws everything.
  void invalidate() { valid_ = false; }

 private:
  std::vector<Cell> shown_;
  int columns_ = 0, rows_ = 0, left_ = 0, top_ = 0;
  bool valid_ = false;
};

}  // namespace sv
