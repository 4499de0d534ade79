// The screen as palette indices: scaling and PGM files, which need no picture library.
#include "tools/pictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sv {

Picture screenPicture(const Machine& machine) {
  return {screenWidth, screenHeight, {machine.pixels().begin(), machine.pixels().end()}};
}

Picture scalePicture(const Picture& picture, int factor) {
  if (factor == 1) return picture;
  Picture scaled{picture.width * factor, picture.height * factor, {}};
  scaled.pixels.resize(static_cast<std::size_t>(scaled.width) * scaled.height);
  auto out = scaled.pixels.begin();
  for (int y = 0; y < picture.height; ++y) {
    const auto rowStart = out;
    for (int x = 0; x < picture.width; ++x) out = std::fill_n(out, factor, picture.pixels[y * picture.width + x]);
    for (int repeat = 1; repeat < factor; ++repeat) out = std::copy(rowStart, rowStart + scaled.width, out);
  }
  return scaled;
}

void writePgm(const std::string& path, const Picture& picture) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
  std::fprintf(file.get(), "P5\n%d %d\n255\n", picture.width, picture.height);
  if (std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file.get()) != picture.pixels.size() ||
      std::fflush(file.get()) != 0) {
    throw PictureError("cannot write " + path + ": " + std::strerror(errno));
  }
}

}  // namespace sv
