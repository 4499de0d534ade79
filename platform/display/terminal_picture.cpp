// Picture fitting and scaling for the terminal display, in integers throughout.
#include "platform/display/terminal_picture.h"

#include <algorithm>
#include <cstdlib>

namespace sv {

// Lays out the graphics screen on a character grid and averages its pixels down or up to that
// size. The layout functions depend only on the sizes and row numbers passed in. The scaler works
// in two passes, first along each source row and then down the columns, both with weights from the
// same function. It keeps exact integer sums until one rounded division at the end. A separate
// function turns a colour into an xterm index.
PictureFit fitPicture(int columns, int rows) {
  PictureFit fit;
  if (columns <= 0 || rows <= 0) return fit;
  // 4:3 on square dots; 3W/4 rounded stays within 2*rows because W <= 8*rows/3.
  fit.width = std::min({columns, screenWidth, 8 * rows / 3});
  fit.height = (3 * fit.width + 2) / 4;
  fit.fits = fit.width >= minimumPictureWidth;
  fit.left = (columns - fit.width) / 2;
  fit.top = (2 * rows - fit.height) / 2;
  return fit;
}

// Negative sizes count as zero and give an empty area at 0, 0. With 400 columns, 320 are drawn,
// starting at column 40 when centred and at 0 otherwise.
DrawnArea drawnArea(int columns, int rows, bool centred) {
  DrawnArea area;
  area.columns = std::clamp(columns, 0, drawnColumnsCap);
  area.rows = std::clamp(rows, 0, drawnRowsCap);
  if (centred) {
    area.left = (std::max(columns, 0) - area.columns) / 2;
    area.top = (std::max(rows, 0) - area.rows) / 2;
  }
  return area;
}

int firstTextRow(int terminalRows, int cursorRow) {
  if (terminalRows >= textRows || terminalRows <= 0) return 1;
  // Rows count from 1, and the cursor takes the last visible row unless a clamp holds: 10 rows
  // with the cursor on row 20 show rows 11 to 20.
  return std::clamp(cursorRow - terminalRows + 1, 1, textRows - terminalRows + 1);
}

std::vector<AxisSpan> areaWeights(int sourceSize, int targetSize) {
  // Target pixel t covers [t*S, (t+1)*S) and source pixel s covers [s*T, (s+1)*T).
  std::vector<AxisSpan> spans(static_cast<std::size_t>(targetSize));
  for (int t = 0; t < targetSize; ++t) {
    const int low = t * sourceSize;
    const int high = low + sourceSize;
    AxisSpan& span = spans[static_cast<std::size_t>(t)];
    span.first = low / targetSize;
    // Each weight is the overlap of both intervals. From 200 to 150, target 0 covers [0, 200) and
    // gets 150 and 50; target 1 starts in source pixel 1 and gets 100 and 100.
    for (int s = span.first; s * targetSize < high; ++s) {
      span.weights.push_back(std::min(high, (s + 1) * targetSize) - std::max(low, s * targetSize));
    }
  }
  return spans;
}

void PictureScaler::scale(const Machine& machine, int width, int height, std::vector<Rgb>& dots) {
  // The weights depend on the size alone, so they are kept between frames; the palette may change
  // at any time and is expanded on each call.
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    columns_ = areaWeights(screenWidth, width);
    rows_ = areaWeights(screenHeight, height);
    rowSums_.assign(static_cast<std::size_t>(screenHeight * width * 3), 0);
  }
  const std::array<Rgb, 256> colours = expandPalette(machine.palette());
  const std::uint8_t* pixels = machine.pixels().data();
  std::int32_t* sum = rowSums_.data();
  for (int y = 0; y < screenHeight; ++y) {
    const std::uint8_t* row = pixels + y * screenWidth;
    for (const AxisSpan& span : columns_) {
      std::int32_t r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        const Rgb& c = colours[row[span.first + static_cast<int>(k)]];
        r += span.weights[k] * c[0];
        g += span.weights[k] * c[1];
        b += span.weights[k] * c[2];
      }
      *sum++ = r;
      *sum++ = g;
      *sum++ = b;
    }
  }
  constexpr std::int32_t total = screenWidth * screenHeight;  // the weights' product sums to this
  dots.resize(static_cast<std::size_t>(width * height));
  for (int j = 0; j < height; ++j) {
    const AxisSpan& span = rows_[static_cast<std::size_t>(j)];
    for (int i = 0; i < width; ++i) {
      // The sum reaches at most 255 * 320 * 200 = 16 320 000, so 32 bits hold it undivided.
      std::int32_t channel[3] = {0, 0, 0};
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        const std::int32_t* s =
            &rowSums_[static_cast<std::size_t>(((span.first + static_cast<int>(k)) * width + i) * 3)];
        for (int c = 0; c < 3; ++c) channel[c] += span.weights[k] * s[c];
      }
      Rgb& dot = dots[static_cast<std::size_t>(j * width + i)];
      for (int c = 0; c < 3; ++c)
        dot[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>((channel[c] + total / 2) / total);
    }
  }
}

int nearestXtermColour(Rgb colour) {
  constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
  auto nearestLevel = [&](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
      // A tie keeps the lower level: 115 is 20 away from both 95 and 135 and becomes 95.
      if (std::abs(v - levels[i]) < std::abs(v - levels[best])) best = i;
    }
    return best;
  };
  auto distance = [&](int r, int g, int b) {
    return (r - colour[0]) * (r - colour[0]) + (g - colour[1]) * (g - colour[1]) + (b - colour[2]) * (b - colour[2]);
  };
  const int r = nearestLevel(colour[0]), g = nearestLevel(colour[1]), b = nearestLevel(colour[2]);
  const int cubeDistance = distance(levels[r], levels[g], levels[b]);
  // Grey ramp 232..255: 8, 18, ..., 238.
  const int mean = (colour[0] + colour[1] + colour[2]) / 3;
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const int grey = 8 + 10 * step;
  // The cube wins ties. For 128, 128, 128 the cube offers 135 at distance 147, while step 12 is
  // exactly 128, so the result is 244.
  if (distance(grey, grey, grey) < cubeDistance) return 232 + step;
  return 16 + 36 * r + 6 * g + b;
}

}  // namespace sv
