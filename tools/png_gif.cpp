// PNG and GIF files of the screen, through libpng and giflib; linked only where both are found.
#include <gif_lib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "tools/pictures.h"

namespace sv {

bool canWritePngAndGif() { return true; }

namespace {

// The palette as the colour map of an indexed PNG.
png_image pngImage(const Picture& picture) {
  // The braces zero the whole structure, which libpng's simplified interface requires before the
  // version and the other fields are set.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  // Pixels are bytes, so 256 entries give every possible pixel value a colour.
  image.colormap_entries = 256;
  return image;
}

// Both writers end here. The message is copied and the image freed before the throw, so a failed
// write releases what libpng holds just as a good one does.
void finishPng(png_image& image, int ok, const std::string& path) {
  const std::string message = image.message;
  png_image_free(&image);
  if (!ok) throw PictureError("cannot write " + path + ": " + message);
}

}  // namespace

// Rgb is three bytes, so the expanded palette is the colour map libpng reads.
static_assert(sizeof(Rgb) == 3);

void writePng(const std::string& path, const Picture& picture, const Palette& palette) {
  const std::array<Rgb, 256> colours = expandPalette(palette);
  png_image image = pngImage(picture);
  // The row stride is the width, as each pixel is one byte and rows have no padding; being
  // positive, it means the top row comes first.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), picture.width, colours.data());
  finishPng(image, ok, path);
}

// The file stays open and remains the caller's to close; path serves only to name it in error
// messages.
void writePng(std::FILE* file, const std::string& path, const Picture& picture, const Palette& palette) {
  const std::array<Rgb, 256> colours = expandPalette(palette);
  png_image image = pngImage(picture);
  const int ok = png_image_write_to_stdio(&image, file, 0, picture.pixels.data(), picture.width, colours.data());
  finishPng(image, ok, path);
  // Bytes may still sit in the stdio buffer when libpng returns, so a full disk may show only at
  // this flush.
  if (std::fflush(file) != 0) throw PictureError("cannot write " + path + ": " + std::strerror(errno));
}

namespace {

// Owns one giflib colour map for a scope. giflib copies the maps it is handed, so this one may be
// freed once the call returns. Copying is deleted because two owners would free the same map
// twice.
struct ColourMap {
  explicit ColourMap(const Palette& palette) {
    const std::array<Rgb, 256> expanded = expandPalette(palette);
    std::array<GifColorType, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = {expanded[i][0], expanded[i][1], expanded[i][2]};
    map = GifMakeMapObject(256, colours.data());
  }
  ~ColourMap() { GifFreeMapObject(map); }
  ColourMap(const ColourMap&) = delete;
  ColourMap& operator=(const ColourMap&) = delete;
  ColorMapObject* map;
};

bool samePalette(const Palette& a, const Palette& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](const PaletteEntry& x, const PaletteEntry& y) {
    return x.red == y.red && x.green == y.green && x.blue == y.blue;
  });
}

}  // namespace

// giflib's output hook: every byte to the descriptor, and the system's reason kept where one fails.
int writeGifBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  // UserData is the GifWriter that add() passed to EGifOpen.
  auto* writer = static_cast<GifWriter*>(gif->UserData);
  int done = 0;
  while (done < length) {
    const ssize_t written = ::write(writer->descriptor_, bytes + done, static_cast<std::size_t>(length - done));
    // A signal arrived before any byte was written, so the same range is tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of zero bytes sets no errno, so EIO stands in for it. The short count returned
      // tells giflib of the failure, and fail() later reports the reason kept here.
      writer->writeErrno_ = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<int>(written);
  }
  return done;
}

GifWriter::~GifWriter() {
  // A destructor must not throw, so an error in closing is dropped here; call close() to learn of
  // it. After close() the pointer is null and nothing is closed twice.
  if (gif_) EGifCloseFile(gif_, nullptr);
}

void GifWriter::fail(int error) const {
  // The system's reason, such as a full disk, says more than giflib's general write error, so it
  // goes first when there is one.
  throw PictureError("cannot write " + path_ + ": " +
                     (writeErrno_ ? std::strerror(writeErrno_) : GifErrorString(error)));
}

// The first call opens the GIF and writes its header, global palette and loop block; each call
// then writes one frame, cut down to what changed. Frames must share the first one's size, since
// rows are compared at the same offsets.
void GifWriter::add(const Picture& frame, const Palette& palette) {
  if (!gif_) {
    int error = 0;
    gif_ = EGifOpen(this, writeGifBytes, &error);
    if (!gif_) fail(error);
    // The loop block and the frame delays are GIF89a extensions. The version goes out with the
    // screen descriptor, so it must be set before that.
    EGifSetGifVersion(gif_, true);
    const ColourMap global(palette);
    if (EGifPutScreenDesc(gif_, frame.width, frame.height, 8, 0, global.map) == GIF_ERROR) fail(gif_->Error);
    // Loop for ever.
    const GifByteType loop[] = {1, 0, 0};
    // The block's name is 11 characters long. In its data, 1 marks the loop setting and the two
    // zero bytes are a repeat count of 0, meaning without end.
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
      fail(gif_->Error);
    }
    globalPalette_ = palette;
  }

  // The rectangle that differs from the frame before; a frame without change keeps one pixel.
  // A new palette changes every pixel.
  int left = 0, top = 0, right = frame.width - 1, bottom = frame.height - 1;
  if (frames_ > 0 && samePalette(palette, previousPalette_)) {
    // The rectangle starts inside out, so the first changed row sets all four sides through min
    // and max.
    left = frame.width, top = frame.height, right = -1, bottom = -1;
    for (int y = 0; y < frame.height; ++y) {
      const std::uint8_t* now = &frame.pixels[static_cast<std::size_t>(y) * frame.width];
      const std::uint8_t* before = &previous_.pixels[static_cast<std::size_t>(y) * frame.width];
      // Skipping equal rows also guarantees that the two scans below meet a differing pixel before
      // they leave the row. If only columns 100 and 140 differ, they stop at first = 100 and last
      // = 140.
      if (std::memcmp(now, before, frame.width) == 0) continue;
      int first = 0, last = frame.width - 1;
      while (now[first] == before[first]) ++first;
      while (now[last] == before[last]) --last;
      left = std::min(left, first), right = std::max(right, last);
      top = std::min(top, y), bottom = y;
    }
    // right is still -1 when no row differed; the top left pixel is then written again so that the
    // frame and its delay are kept.
    if (right < 0) left = top = right = bottom = 0;
  }

  // DISPOSE_DO_NOT leaves earlier frames on the screen, which the partial rectangles rely on. The
  // delay counts hundredths of a second.
  GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  const auto length = static_cast<int>(EGifGCBToExtension(&control, extension));
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, length, extension) == GIF_ERROR) fail(gif_->Error);
  const int width = right - left + 1, height = bottom - top + 1;
  std::unique_ptr<ColourMap> local;
  // The comparison is with the first frame's palette, not the previous one's, so a frame that
  // returns to the first palette needs no map of its own.
  if (!samePalette(palette, globalPalette_)) local = std::make_unique<ColourMap>(palette);
  // giflib 5.2 drops the previous frame's local map without freeing it when this one has none.
  if (!local && gif_->Image.ColorMap) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  if (EGifPutImageDesc(gif_, left, top, width, height, false, local ? local->map : nullptr) == GIF_ERROR) {
    fail(gif_->Error);
  }
  // giflib takes a line it may write to, while the frame is const, so each row's part of the
  // rectangle is copied out.
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y = top; y <= bottom; ++y) {
    std::copy_n(&frame.pixels[static_cast<std::size_t>(y) * frame.width + left], width, line.begin());
    if (EGifPutLine(gif_, line.data(), width) == GIF_ERROR) fail(gif_->Error);
  }
  // Remembered only once the whole frame is written, as the base for the next comparison.
  previous_ = frame;
  previousPalette_ = palette;
  ++frames_;
}

void GifWriter::close() {
  if (!gif_) return;
  int error = 0;
  // Closing writes the GIF's end marker, so the file is incomplete until then. The error comes
  // back through the argument because the handle is gone afterwards.
  const int result = EGifCloseFile(gif_, &error);
  // Cleared before fail() can throw, or the destructor would close the handle a second time.
  gif_ = nullptr;
  if (result == GIF_ERROR) fail(error);
}

}  // namespace sv
