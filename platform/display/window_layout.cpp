// Window layout arithmetic, in integers so every size gives the same rectangle everywhere.
#include "platform/display/window_layout.h"

#include <algorithm>

#include "platform/machine.h"

namespace sv {

PictureLayout layoutPicture(Size screen, Size output, bool aspectCorrected) {
  PictureLayout layout;
  // Every division below needs these sides above zero; an empty screen or output gets an empty
  // rectangle with both factors 1.
  if (screen.width <= 0 || screen.height <= 0 || output.width <= 0 || output.height <= 0) return layout;
  // The shown shape as a ratio of integers.
  const long long shapeWidth = screen.width * (aspectCorrected ? pixelShapeWidth : 1LL);
  const long long shapeHeight = screen.height * (aspectCorrected ? pixelShapeHeight : 1LL);
  // Comparing cross products avoids fractions. A 320 x 200 corrected screen has the shape 4:3, so
  // a 1920 x 1080 output is limited by its height.
  if (output.width * shapeHeight >= output.height * shapeWidth) {
    layout.height = output.height;
    // Adding half the divisor rounds to the nearest pixel: here 1440 wide, which leaves x at 240.
    layout.width = static_cast<int>((2 * output.height * shapeWidth + shapeHeight) / (2 * shapeHeight));
  } else {
    layout.width = output.width;
    layout.height = static_cast<int>((2 * output.width * shapeHeight + shapeWidth) / (2 * shapeWidth));
  }
  layout.x = (output.width - layout.width) / 2;
  layout.y = (output.height - layout.height) / 2;
  // Rounded down, so 1440 x 1080 gives 4 and 5; a picture smaller than the screen would give 0
  // without the max.
  layout.factorX = std::max(1, layout.width / screen.width);
  layout.factorY = std::max(1, layout.height / screen.height);
  return layout;
}

Size intermediateSize(Size screen, const PictureLayout& layout) {
  if (screen.width <= 0 || screen.height <= 0) return {};
  // The inner max keeps clamp's bounds in order when the screen alone is wider than the cap.
  const int factorX = std::clamp(layout.factorX, 1, std::max(1, largestIntermediateSide / screen.width));
  const int factorY = std::clamp(layout.factorY, 1, std::max(1, largestIntermediateSide / screen.height));
  return {screen.width * factorX, screen.height * factorY};
}

Size initialWindowSize(Size usable) {
  // A usable 1000 x 700 gives min(3, 2) = 2, so 640 x 480; anything too small still gets 320 x
  // 240.
  const int multiple = std::clamp(std::min(usable.width / 320, usable.height / 240), 1, 3);
  return {320 * multiple, 240 * multiple};
}

}  // namespace sv
