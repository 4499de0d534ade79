// Pictures of the screen: PGM of palette indices, indexed PNG, animated GIF, nearest-neighbour scaling.
// PGM and scaling are always there; PNG and GIF only in a build with libpng and giflib.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/machine.h"

struct GifFileType;

namespace sv {

using Palette = std::array<PaletteEntry, 256>;

// Palette indices, row-major.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// A picture file that could not be written; the message names it.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Picture screenPicture(const Machine& machine);

// Every pixel becomes a factor x factor block. With aspect, whole rows are repeated besides
// (nearest row) until the rows stand pixelShapeHeight / pixelShapeWidth as tall: the screen's
// 320 x 200 at 4:3, as the window shows it, and still the same palette indices.
Picture scalePicture(const Picture& picture, int factor, bool aspect = false);

// Binary PGM, one byte per pixel holding the palette index. The stream versions write to a file
// opened by the caller and name it as path in their errors.
void writePgm(const std::string& path, const Picture& picture);
void writePgm(std::FILE* file, const std::string& path, const Picture& picture);

// False in a build made without libpng or giflib, where writePng and GifWriter throw PictureError.
bool canWritePngAndGif();

// 8-bit indexed colour through the palette, each component widened by expandComponent.
void writePng(const std::string& path, const Picture& picture, const Palette& palette);
void writePng(std::FILE* file, const std::string& path, const Picture& picture, const Palette& palette);

// A GIF frame's delay for frames taken clockStep seconds apart: hundredths of a second, rounded to
// nearest, at least 2 (viewers slow down shorter delays) and at most what the format holds.
int gifDelay(double clockStep);

// An endless animation, every frame delay hundredths of a second: every frame after the first is
// stored as the rectangle that changed and left in place, which keeps long runs small. Written to
// descriptor (open for writing, not owned), named as path in errors.
class GifWriter {
 public:
  GifWriter(int descriptor, std::string path, int delay)
      : descriptor_(descriptor), path_(std::move(path)), delay_(delay) {}
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // All frames must have the first frame's size; the first frame's palette is the global one.
  void add(const Picture& frame, const Palette& palette);
  void close();  // writes the trailer; the file is incomplete without it
  int frames() const { return frames_; }

 private:
  [[noreturn]] void fail(int error) const;
  friend int writeGifBytes(GifFileType*, const unsigned char*, int);

  [[maybe_unused]] int descriptor_;
  int writeErrno_ = 0;  // why the last write failed, which says more than giflib's own words
  std::string path_;
  [[maybe_unused]] int delay_;  // hundredths of a second; unused where GIFs cannot be written
  GifFileType* gif_ = nullptr;
  Picture previous_;
  Palette globalPalette_{};
  Palette previousPalette_{};
  int frames_ = 0;
};

}  // namespace sv
