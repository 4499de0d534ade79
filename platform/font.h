// Bitmap fonts drawn for this project: 8x8 cells for graphics-mode text, 8x16 for the text screen.
#pragma once

#include <array>
#include <cstdint>

namespace sv {

using Glyph8 = std::array<std::uint8_t, 8>;  // one byte a row, top row first, bit 7 the leftmost pixel
using Glyph16 = std::array<std::uint8_t, 16>;

// Whether column x (0 the leftmost) of one glyph row is ink.
constexpr bool glyphBit(std::uint8_t row, int x) { return (row & (0x80 >> x)) != 0; }

// Printable ASCII (32 to 126) has real glyphs; every other code draws as a blank cell.
const Glyph8& glyph8x8(unsigned char code) noexcept;
const Glyph16& glyph8x16(unsigned char code);

}  // namespace sv
