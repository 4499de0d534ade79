// F12's screenshots of the window's picture, through libpng.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/display/window_picture.h"

namespace sv {

// Writes the picture as an RGB PNG under the first free numbered name in the working directory and
// returns that name. On failure it returns an empty string with the reason in whyNot, and a file
// it had begun is removed.
std::string saveScreenshot(const ScreenPicture& picture, std::string& whyNot) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (std::uint32_t pixel : picture.pixels) {
    // Bits 16 to 23 go first, so 0x00123456 becomes the bytes 12 34 56 and the top byte is
    // dropped.
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
    rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
    rgb.push_back(static_cast<std::uint8_t>(pixel));
  }
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "screenshot-%04d.png", number);
    // Exclusive creation: a file that appeared meanwhile is never overwritten.
    std::FILE* file = std::fopen(name, "wbx");
    if (!file) {
      if (errno == EEXIST) continue;
      whyNot = std::string(name) + ": " + std::strerror(errno);
      return {};
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write.
    const int closeError = std::fclose(file) == 0 ? 0 : errno;
    if (written && closeError == 0) return name;
    whyNot = std::string(name) + ": " + (written ? std::strerror(closeError) : image.message);
    std::remove(name);
    return {};
  }
  whyNot = "screenshot-0001.png to screenshot-9999.png are all taken";
  return {};
}

}  // namespace sv
