// The graphics screen on a character grid: where the picture goes in a terminal of a given size,
// and the area-averaged scaling that takes the 320 x 200 screen to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace sv {

// A terminal cell holds two pixel rows (upper half block), and is about twice as tall as wide,
// so the picture is laid out on square dots: columns x 2*rows of them.
struct PictureFit {
  bool fits = false;  // false when the terminal is too small for a useful picture
  int width = 0;      // in dots (= columns)
  int height = 0;     // in dots (= half rows)
  int left = 0;       // first column, counted from 0
  int top = 0;        // first dot row, counted from 0; dot row y is in cell row y / 2
};

inline constexpr int minimumPictureWidth = 16;  // and 12 dots high

// The terminal display draws at most 320 x 120 cells (38 400): room for the largest picture it
// shows, 320 x 240 dots. A larger terminal shows it in blank margins; the cap keeps the memory and
// the output of a frame bounded at any size the terminal claims (up to 65 535 x 65 535), and the
// output within what a slow connection carries.
inline constexpr int drawnColumnsCap = screenWidth;
inline constexpr int drawnRowsCap = screenWidth * 3 / 4 / 2;
inline constexpr std::size_t drawnCellsCap = std::size_t{drawnColumnsCap} * drawnRowsCap;

// The cells the display draws, the first at column left and row top (counted from 0).
struct DrawnArea {
  int columns = 0, rows = 0;
  int left = 0, top = 0;
  std::size_t cells() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
};

// In a terminal of the given size: within the caps, from the top-left corner (the text screen)
// or centred (the picture).
DrawnArea drawnArea(int columns, int rows, bool centred);

// The 320 x 200 picture shown at 4:3, as large as the terminal allows but never wider than
// 320 dots, centred.
PictureFit fitPicture(int columns, int rows);

// The first text row shown when the terminal has fewer than 25 rows: the cursor's row stays in view.
int firstTextRow(int terminalRows, int cursorRow);

// How the source pixels source[first + k] contribute to one target pixel: weights[k] in units of
// 1/target source pixel, summing to the source size.
struct AxisSpan {
  int first = 0;
  std::vector<int> weights;
};
std::vector<AxisSpan> areaWeights(int sourceSize, int targetSize);

// The screen's pixels through the palette (expandComponent) and averaged over each target dot's
// area; width * height colours, row-major.
class PictureScaler {
 public:
  void scale(const Machine& machine, int width, int height, std::vector<Rgb>& dots);

 private:
  int width_ = 0, height_ = 0;
  std::vector<AxisSpan> columns_, rows_;
  std::vector<std::int32_t> rowSums_;  // per source row and target column, three channels
};

// Nearest colour of the xterm 256-colour palette among its 6x6x6 cube and grey ramp.
int nearestXtermColour(Rgb colour);

}  // namespace sv
