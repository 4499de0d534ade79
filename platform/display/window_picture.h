// The screen as the window and the page show it, one pixel for each screen pixel: the text screen
// drawn with the 8 x 16 font, the graphics screen through the palette. Also what F12 saves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace sv {

inline constexpr int textPictureWidth = textColumns * 8;  // 640
inline constexpr int textPictureHeight = textRows * 16;   // 400

struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row-major
};

// Redraws picture from the machine's current screen, resizing it to the mode's size.
void drawScreen(const Machine& machine, ScreenPicture& picture);

// Saves picture as screenshot-NNNN.png in the current directory with the first number not taken;
// returns the file name, or "" with the reason in whyNot. In window_screenshot.cpp, apart, since
// only it needs libpng.
std::string saveScreenshot(const ScreenPicture& picture, std::string& whyNot);

}  // namespace sv
