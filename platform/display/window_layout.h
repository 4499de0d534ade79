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

// The window's first size: three times 320 x 240, or the largest multiple that fits the usable screen.
Size initialWindowSize(Size usable);

}  // namespace sv
