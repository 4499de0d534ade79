/*
 * Drives a CellScreen with a small grid of cells and compares the exact escape sequences that each
 * update writes. The screen remembers the frame it drew last, so the order of updates within a
 * test matters: the first clears the terminal and draws, and later ones send just the differences.
 * The fixture gives each test a fresh screen and blank cells.
 */
#include "platform/display/terminal_cells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kColumns = 3, kRows = 2;
// The attribute reset goes first because many terminals fill erased cells with the background
// colour then in force.
const std::string kClear = "\x1b[0m\x1b[2J";
const std::string kHalfBlock = "\xe2\x96\x80";

class CellScreenTest : public ::testing::Test {
 protected:
  sv::CellScreen screen;
  std::vector<sv::Cell> cells = std::vector<sv::Cell>(kColumns * kRows);

  sv::Cell& at(int row, int column) { return cells[static_cast<std::size_t>(row * kColumns + column)]; }
  std::string update(int columns = kColumns, int rows = kRows) {
    std::string out;
    screen.update(cells, columns, rows, out);
    return out;
  }
};

TEST_F(CellScreenTest, FirstFrameClearsAndWritesOnlyNonBlankCells) {
  at(0, 1).glyph = U'A';
  // Escape sequences count rows and columns from 1, so at(0, 1) is 1;2. The reset already set the
  // default colours, so none are sent.
  EXPECT_EQ(update(), kClear + "\x1b[1;2HA");
}

TEST_F(CellScreenTest, OnlyChangedCellsAreRewritten) {
  at(0, 0).glyph = U'A';
  update();
  EXPECT_EQ(update(), "");

  at(1, 2) = sv::Cell{U'\u2580', sv::rgbColour(1, 2, 3), sv::rgbColour(4, 5, 6)};
  EXPECT_EQ(update(), "\x1b[2;3H\x1b[38;2;1;2;3;48;2;4;5;6m" + kHalfBlock);

  at(1, 2).background = sv::rgbColour(4, 5, 7);
  EXPECT_EQ(update(), "\x1b[2;3H\x1b[38;2;1;2;3;48;2;4;5;7m" + kHalfBlock);  // each frame sets its colours anew
}

TEST_F(CellScreenTest, NeighboursShareTheCursorMoveAndColours) {
  update();
  at(0, 0) = sv::Cell{U'x', sv::paletteColour(200), sv::defaultColour};
  at(0, 1) = sv::Cell{U'y', sv::paletteColour(200), sv::defaultColour};
  // Printing x moves the cursor onto y's cell, so one move and one colour sequence serve both.
  EXPECT_EQ(update(), "\x1b[1;1H\x1b[38;5;200;49mxy");
}

TEST_F(CellScreenTest, SpaceSetsOnlyItsBackground) {
  update();
  at(0, 0) = sv::Cell{U' ', sv::paletteColour(16), sv::paletteColour(16)};
  at(0, 1) = sv::Cell{U'\u2580', sv::paletteColour(231), sv::paletteColour(16)};
  // A space shows no ink, so its foreground is left out; the half block then needs its foreground
  // alone.
  EXPECT_EQ(update(), "\x1b[1;1H\x1b[48;5;16m \x1b[38;5;231m" + kHalfBlock);
}

TEST_F(CellScreenTest, LastColumnIsFollowedByAnExplicitMove) {
  update();
  at(0, 2).glyph = U'a';
  at(1, 0).glyph = U'b';
  // After a write in the last column terminals differ on where the cursor stands, hence the
  // explicit move. The colours stay in force.
  EXPECT_EQ(update(), "\x1b[1;3H\x1b[39;49ma\x1b[2;1Hb");
}

TEST_F(CellScreenTest, InvalidateOrResizeRedrawsEverything) {
  at(0, 0).glyph = U'A';
  at(1, 1) = sv::Cell{U' ', sv::rgbColour(0, 0, 0), sv::rgbColour(0, 0, 0)};
  const std::string full = kClear + "\x1b[1;1HA\x1b[2;2H\x1b[48;2;0;0;0m ";
  EXPECT_EQ(update(), full);

  screen.invalidate();
  EXPECT_EQ(update(), full);
  EXPECT_EQ(update(), "");

  // The same cells laid out on a 2 x 3 terminal: the fifth cell is row 3, column 1.
  EXPECT_EQ(update(2, 3), kClear + "\x1b[1;1HA\x1b[3;1H\x1b[48;2;0;0;0m ");
  EXPECT_EQ(update(2, 3), "");
  EXPECT_EQ(update(), full);
}

TEST_F(CellScreenTest, AGridAwayFromTheCornerMovesByItsPlaceAndRedrawsWhenMoved) {
  at(0, 0).glyph = U'A';
  at(1, 2).glyph = U'B';
  std::string out;
  screen.update(cells, kColumns, kRows, out, 40, 10);  // first cell at column 41, row 11
  EXPECT_EQ(out, kClear + "\x1b[11;41HA\x1b[12;43HB");
  out.clear();
  screen.update(cells, kColumns, kRows, out, 40, 10);
  EXPECT_EQ(out, "");
  screen.update(cells, kColumns, kRows, out, 0, 10);  // moved: the old place must not keep its cells
  EXPECT_EQ(out, kClear + "\x1b[11;1HA\x1b[12;3HB");
}

}  // namespace
