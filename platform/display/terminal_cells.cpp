// Cell diffing: cursor moves only where the next changed cell is not where the cursor stands,
// colours only when they differ from the last ones set.
#include "platform/display/terminal_cells.h"

#include <charconv>

namespace sv {
namespace {

// Turns a frame of cells into the shortest needed terminal output by comparing it with the frame
// remembered from the previous call. The update walks the grid in row order, skips equal cells,
// and appends cursor moves, colour changes and UTF-8 glyphs to the caller's string; it writes
// nothing to the terminal itself. Colours start out unknown in a partial update, so the value here
// must equal no colour a cell can hold.
constexpr CellColour unknownColour = 0xFFFFFFFF;

void appendNumber(std::string& out, unsigned value) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// One colour's SGR parameters; base is 30 for the foreground, 40 for the background.
void appendColour(std::string& out, CellColour colour, unsigned base) {
  // Must be tested before the palette case, since the default colour also has a nonzero top byte.
  if (colour == defaultColour) {
    appendNumber(out, base + 9);
  } else if ((colour & 0xFF000000) != 0) {
    // Palette index 16 as a background gives 48;5;16.
    appendNumber(out, base + 8);
    out += ";5;";
    appendNumber(out, colour & 0xFF);
  } else {
    appendNumber(out, base + 8);
    out += ";2;";
    appendNumber(out, colour >> 16);
    out += ';';
    appendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
  }
}

// The half block U+2580 takes the three-byte branch and becomes E2 96 80.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void CellScreen::update(const std::vector<Cell>& cells, int columns, int rows, std::string& out, int left, int top) {
  // The remembered cells are indexed by the old width, so a new size or place makes them useless
  // for comparison.
  const bool full = !valid_ || columns != columns_ || rows != rows_ || left != left_ || top != top_;
  CellColour foreground = unknownColour, background = unknownColour;
  if (full) {
    // A cleared screen already shows blank default cells.
    out += "\x1b[0m\x1b[2J";
    foreground = background = defaultColour;
    shown_.assign(cells.size(), Cell{});
  }
  // Matches no cell, so the first changed cell is always preceded by a move.
  int cursorRow = -1, cursorColumn = -1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::size_t index =
          static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column);
      const Cell& cell = cells[index];
      if (cell == shown_[index]) continue;
      if (row != cursorRow || column != cursorColumn) {
        out += "\x1b[";
        appendNumber(out, static_cast<unsigned>(top + row + 1));
        out += ';';
        appendNumber(out, static_cast<unsigned>(left + column + 1));
        out += 'H';
      }
      // A space shows no foreground, so the one in force is left alone and stays tracked for the
      // next visible glyph.
      const bool setForeground = cell.glyph != U' ' && cell.foreground != foreground;
      const bool setBackground = cell.background != background;
      if (setForeground || setBackground) {
        out += "\x1b[";
        if (setForeground) appendColour(out, cell.foreground, 30);
        if (setForeground && setBackground) out += ';';
        if (setBackground) appendColour(out, cell.background, 40);
        out += 'm';
        if (setForeground) foreground = cell.foreground;
        background = cell.background;
      }
      appendUtf8(out, cell.glyph);
      // A new row always gets a move: autowrap is off.
      cursorRow = row;
      cursorColumn = column + 1;
    }
  }
  // Assumes the caller sends all of the output; if some is lost, only invalidate() gets the
  // unchanged cells redrawn.
  shown_ = cells;
  columns_ = columns;
  rows_ = rows;
  left_ = left;
  top_ = top;
  valid_ = true;
}

}  // namespace sv
