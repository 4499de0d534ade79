// The screen as pixels, for the window and the page.
#include "platform/display/window_picture.h"

#include <array>

#include "platform/font.h"

namespace sv {
namespace {

// The text screen's light grey, palette entry 7 of the period's text mode.
constexpr PaletteEntry textInk{42, 42, 42};

// Alpha is always opaque: components 1, 2, 3 give 0xFF010203.
std::uint32_t argb(Rgb colour) {
  return 0xFF000000u | static_cast<std::uint32_t>(colour[0]) << 16 | static_cast<std::uint32_t>(colour[1]) << 8 |
         colour[2];
}

void drawText(const Machine& machine, ScreenPicture& picture) {
  const std::uint32_t ink = argb(expandEntry(textInk));
  const std::uint32_t paper = argb(expandEntry({}));
  for (int row = 1; row <= textRows; ++row) {
    for (int column = 1; column <= textColumns; ++column) {
      // The cast keeps codes above 127 from turning negative where char is signed.
      const Glyph16& glyph = glyph8x16(static_cast<unsigned char>(machine.textCell(row, column)));
      // Rows and columns count from 1: row 2, column 3 starts at pixel 16 * 640 + 2 * 8 = 10256.
      std::uint32_t* cell = &picture.pixels[(row - 1) * 16 * textPictureWidth + (column - 1) * 8];
      for (int y = 0; y < 16; ++y) {
        // Ink and paper are both written, so nothing of the previous picture shows through.
        for (int x = 0; x < 8; ++x) cell[y * textPictureWidth + x] = glyphBit(glyph[y], x) ? ink : paper;
      }
    }
  }
}

void drawGraphics(const Machine& machine, ScreenPicture& picture) {
  // Expanding the palette on each redraw lets a palette change show even when no pixel has
  // changed.
  const std::array<Rgb, 256> expanded = expandPalette(machine.palette());
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = argb(expanded[i]);
  const auto& pixels = machine.pixels();
  // The machine's pixel count sets the bound, so the picture must already hold at least that many.
  for (std::size_t i = 0; i < pixels.size(); ++i) picture.pixels[i] = colours[pixels[i]];
}

}  // namespace

void drawScreen(const Machine& machine, ScreenPicture& picture) {
  const bool text = machine.mode() == VideoMode::text;
  picture.width = text ? textPictureWidth : screenWidth;
  picture.height = text ? textPictureHeight : screenHeight;
  // Must come before drawing, since both draw functions write by index and never grow the vector.
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  if (text) {
    drawText(machine, picture);
  } else {
    drawGraphics(machine, picture);
  }
}

}  // namespace sv
