// The renderer's own state: the sine table, this frame's rotation matrix and the row tables of the
// rasterizer, made once at start-up and reused by every frame.
#pragma once

#include <cstdint>
#include <vector>

namespace sv {

inline constexpr int sinTableSize = 451;  // whole degrees 0..450
inline constexpr int rotMatrixSize = 11;  // indices 0..10, only 1..3 used
inline constexpr int spanRows = 201;      // rows 0..200

// Rows a drawing may write. Threads draw the picture in bands of rows, each band every face in
// painter's order; a face's edges are still walked from its top row, so each row gets the values
// the whole face gives it.
struct RowBand {
  int first = 0;
  int last = spanRows - 1;
};

struct RenderState {
  std::vector<float> sinTable;
  std::vector<float> rotMatrix;  // input coordinate x output coordinate
  std::vector<std::int16_t> spanX;
  std::vector<float> spanShade;

  float& matrix(int in, int out) { return rotMatrix[in * rotMatrixSize + out]; }
  float matrix(int in, int out) const { return rotMatrix[in * rotMatrixSize + out]; }
};

// spanX and spanShade for rows 0..200, and rotMatrix, all zero.
void allocateRasterTables(RenderState& render);

}  // namespace sv
