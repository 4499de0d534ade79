// smoothview's render target: a grid of shade samples around the screen centre, resolved 2 x 2
// into an 86 x 86 window written straight into screen memory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "targets/drawing_target.h"

namespace sv {

class SampleGrid final : public DrawingTarget<SampleGrid> {
 public:
  // Window geometry, in the order and precision it is derived in.
  static constexpr float winWidth = 170.0f;
  static constexpr float winHeight = 170.0f;
  static constexpr float winLeft = 160.0f - winWidth / 2;                // 75
  static constexpr float startColumn = 160.0f + winLeft + winWidth / 4;  // 277.5
  static constexpr float winRight = winLeft + winWidth;                  // 245
  static constexpr float winTop = 100.0f - winHeight / 2;                // 15
  static constexpr float startRow = winHeight / 4 + winTop;              // 57.5
  static constexpr float winBottom = winTop + winHeight;                 // 185
  static const std::int32_t screenStart;                                 // 18678
  static const std::int32_t rowSkip;                                     // 234

  // The grid: columns 74..246, rows 14..186.
  static constexpr int firstColumn = static_cast<int>(winLeft) - 1;
  static constexpr int lastColumn = static_cast<int>(winRight) + 1;
  static constexpr int firstRow = static_cast<int>(winTop) - 1;
  static constexpr int lastRow = static_cast<int>(winBottom) + 1;
  static constexpr int gridColumns = lastColumn - firstColumn + 1;  // 173
  static constexpr int gridRows = lastRow - firstRow + 1;           // 173

  // The rasterizer draws only faces strictly between these rows.
  static constexpr float acceptTop = winTop;
  static constexpr float acceptBottom = winBottom;

  // The shade map: block sums -10..300 to the floor of their mean, nothing below 0.
  static constexpr int shadeMapFirst = -10;
  static constexpr int shadeMapLast = 300;

  // Allocates the grid, all zero.
  void initSampleTarget();
  void buildShadeMap();
  // Averages every 2 x 2 block into one window pixel in screen memory and leaves the grid zero
  // (what it reads of it: columns 75..246 of rows 15..186).
  void resolveSamples(Machine& machine);
  // The same block by block through the shade map, as first written: the definition the tuned
  // resolve must meet.
  void resolveSamplesPlain(Machine& machine);

  // Columns outside the grid never reach here: the rasterizer drops them.
  void putSample(int column, int row, std::int16_t value) {
    rowWritten_[row - firstRow] = 1;
    at(column, row) = value;
  }
  friend void putPixel(SampleGrid& grid, int column, int row, std::int16_t value) {
    grid.putSample(column, row, value);
  }
  // The same store for a whole span: the row from column firstColumn.
  friend std::int16_t* pixelRow(SampleGrid& grid, int row) {
    grid.rowWritten_[row - firstRow] = 1;
    return &grid.grid_[(row - firstRow) * gridColumns];
  }

  std::int16_t sample(int column, int row) const {
    return grid_[(row - firstRow) * gridColumns + (column - firstColumn)];
  }
  std::int16_t shadeMap(int sum) const { return shadeMap_[sum - shadeMapFirst]; }

 private:
  void create() override { initSampleTarget(); }
  void prepare() override { buildShadeMap(); }
  void show(Machine& machine) override { resolveSamples(machine); }

  std::int16_t& at(int column, int row) { return grid_[(row - firstRow) * gridColumns + (column - firstColumn)]; }

  std::vector<std::int16_t> grid_;
  std::vector<std::int16_t> shadeMap_;
  // 1 for a row that may hold a sample since the last resolve; what the resolve reads of every
  // other row is zero. One byte a row, so that threads drawing bands of rows never share one.
  std::vector<std::uint8_t> rowWritten_;
};

// Instantiated once, in sample_grid.cpp.
extern template class DrawingTarget<SampleGrid>;

}  // namespace sv
