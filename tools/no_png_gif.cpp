// PNG and GIF in a build made without libpng or giflib (the WebAssembly capture): capture refuses
// --png and --gif up front, and these say why if anything asks for them all the same.
#include "tools/pictures.h"

namespace sv {
namespace {

[[noreturn]] void unavailable(const std::string& path) {
  throw PictureError("cannot write " + path + ": this build has no PNG or GIF writer (made without libpng and giflib)");
}

}  // namespace

bool canWritePngAndGif() { return false; }

void writePng(const std::string& path, const Picture&, const Palette&) { unavailable(path); }
void writePng(std::FILE*, const std::string& path, const Picture&, const Palette&) { unavailable(path); }

GifWriter::~GifWriter() = default;

void GifWriter::add(const Picture&, const Palette&) { unavailable(path_); }

void GifWriter::close() { gif_ = nullptr; }  // nothing was opened

void GifWriter::fail(int) const { unavailable(path_); }

}  // namespace sv
