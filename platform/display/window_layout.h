// Where the screen lands in the window: the largest rectangle of the screen's shape, centred,
// reached by an integer nearest-neighbour scale and a final stretch for what is left.
#pragma once

namespace sv {

struct Size {
  int width = 0, height = 0;
};

struct PictureLayout {
  int factorX = 1, factorY = 1;  // the integer scale of each axis, at least 1
  int x = 0, y = 0;              // the picture's rectangle in the output, black around it
  int width = 0, height = 0;
};

// A screen of width x height pixels in an output of the given size. With the aspect correction
// each pixel is 1.2 times taller than wide, as on the period's 4:3 monitors.
PictureLayout layoutPicture(Size screen, Size output, bool aspectCorrected);

// The whole-pixel scaling happens in an intermediate picture of at most this many pixels a side
// (64 MB at 4 bytes a pixel); past it, the final stretch does the rest. That keeps the memory
// bounded at any window size, and leaves every screen up to 4K integer-scaled.
inline constexpr int largestIntermediateSide = 4096;

// The intermediate picture: the screen times the layout's factors, each side within the cap.
Size intermediateSize(Size screen, const PictureLayout& layout);

// The window never grows past this (an 8K screen fits): the window system is told so, a size
// beyond it is shrunk back, and nothing is drawn until it is.
inline constexpr Size largestWindow{8192, 8192};

// The window's first size: three times 320 x 240, or the largest multiple that fits the usable screen.
Size initialWindowSize(Size usable);

}  // namespace sv
