// Pictures of the screen: PGM of palette indices, indexed PNG, animated GIF, nearest-neighbour scaling.
// PGM and scaling are always there; PNG and GIF only in a build with libpng and giflib.
#pragma once

#include <array>
#include <cstdint>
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

// Every pixel becomes a factor x factor block.
Picture scalePicture(const Picture& picture, int factor);

// Binary PGM, one byte per pixel holding the palette index.
void writePgm(const std::string& path, const Picture& picture);

// False in a build made without libpng or giflib, where writePng and GifWriter throw PictureError.
bool canWritePngAndGif();

// 8-bit indexed colour through the palette, each component widened by expandComponent.
void writePng(const std::string& path, const Picture& picture, const Palette& palette);

// An endless animation at 1/100 s units of delay: every frame after the first is stored as the
// rectangle that changed and left in place, which keeps long runs small.
class GifWriter {
 public:
  static constexpr int frameDelay = 3;  // about 30 frames per second

  explicit GifWriter(std::string path) : path_(std::move(path)) {}
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // All frames must have the first frame's size; the first frame's palette is the global one.
  void add(const Picture& frame, const Palette& palette);
  void close();  // writes the trailer; the file is incomplete without it
  int frames() const { return frames_; }

 private:
  void fail(int error) const;

  std::string path_;
  GifFileType* gif_ = nullptr;
  Picture previous_;
  Palette globalPalette_{};
  Palette previousPalette_{};
  int frames_ = 0;
};

}  // namespace sv
