// The screen as palette indices: scaling and PGM files, which need no picture library.
#include "tools/pictures.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sv {

Picture screenPicture(const Machine& machine) {
  return {screenWidth, screenHeight, {machine.pixels().begin(), machine.pixels().end()}};
}

Picture scalePicture(const Picture& picture, int factor, bool aspect) {
  if (factor == 1 && !aspect) return picture;
  Picture scaled{picture.width * factor, picture.height * factor, {}};
  if (aspect) scaled.height = (2 * scaled.height * pixelShapeHeight + pixelShapeWidth) / (2 * pixelShapeWidth);
  scaled.pixels.resize(static_cast<std::size_t>(scaled.width) * scaled.height);
  auto out = scaled.pixels.begin();
  int widened = -1;  // the source row last widened, whose output row a repeat copies
  for (int y = 0; y < scaled.height; ++y) {
    // The source row nearest this row's centre.
    const int source = static_cast<int>((2LL * y + 1) * picture.height / (2LL * scaled.height));
    if (source == widened) {
      out = std::copy(out - scaled.width, out, out);
      continue;
    }
    for (int x = 0; x < picture.width; ++x) {
      out = std::fill_n(out, factor, picture.pixels[static_cast<std::size_t>(source) * picture.width + x]);
    }
    widened = source;
  }
  return scaled;
}

void writePgm(std::FILE* file, const std::string& path, const Picture& picture) {
  std::fprintf(file, "P5\n%d %d\n255\n", picture.width, picture.height);
  if (std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), file) != picture.pixels.size() ||
      std::fflush(file) != 0) {
    throw PictureError("cannot write " + path + ": " + std::strerror(errno));
  }
}

void writePgm(const std::string& path, const Picture& picture) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
  writePgm(file.get(), path, picture);
}

int gifDelay(double clockStep) {
  // The format keeps the delay in 16 bits.
  return static_cast<int>(std::clamp(std::round(clockStep * 100.0), 2.0, 65535.0));
}

}  // namespace sv
