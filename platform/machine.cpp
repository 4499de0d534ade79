// The machine model: screens, palette, keyboard buffer, clock and files.
#include "platform/machine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include "platform/display.h"
#include "platform/errors.h"
#include "platform/float_text.h"
#include "platform/font.h"

namespace sv {

// Holds the state of a machine with a text screen, a 256-colour graphics screen, a key queue, a
// clock and one open text file. Printing goes through putCharacter, which moves the cursor, wraps
// and scrolls; printing, clearing and mode switches then tell the display, while the image, video
// and palette writers do not. The pixel writers also keep, for each row, the column range outside
// which it is zero, so that later zeroing and image copies can skip the rest. Files are opened
// first and then read line by line, and the display gets its look while a read waits.
std::array<Rgb, 256> expandPalette(const std::array<PaletteEntry, 256>& palette) {
  std::array<Rgb, 256> colours;
  for (std::size_t i = 0; i < palette.size(); ++i) colours[i] = expandEntry(palette[i]);
  return colours;
}

// The free slot lies count_ places after head_, wrapping at the capacity. A full buffer refuses
// the new key and keeps the older ones.
bool KeyBuffer::push(std::string key) {
  if (count_ == keyBufferCapacity) return false;
  keys_[(head_ + count_) % keyBufferCapacity] = std::move(key);
  ++count_;
  return true;
}

std::string KeyBuffer::take() {
  // An empty string stands for no key waiting, and readKey passes it on as it is.
  if (count_ == 0) return {};
  std::string key = std::move(keys_[head_]);
  head_ = (head_ + 1) % keyBufferCapacity;
  --count_;
  return key;
}

float SystemClock::read() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  // Whole hundredths of the current second, cut rather than rounded: 567 ms gives 56, which adds
  // 0.56.
  const long hundredths =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000 / 10);
  // Seconds since local midnight, summed in double and narrowed once; late in the day neighbouring
  // floats are 1/128 s apart.
  const double reading = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + hundredths / 100.0;
  return static_cast<float>(reading);
}

float VirtualClock::read() {
  // Multiplying the count by the step, instead of adding the step at each reading, keeps rounding
  // errors from piling up.
  double reading = start_ + static_cast<double>(readings_) * step_;
  ++readings_;
  // Inside the day fmod returns the reading as it is; only a reading outside it pays for the call
  // (a slow library routine in WebAssembly, and the clock is read every frame).
  if (!(reading >= 0 && reading < 86400.0)) reading = std::fmod(reading, 86400.0);
  // fmod keeps the sign of its argument, so -10 stays -10 and becomes 86390 here.
  if (reading < 0) reading += 86400.0;
  return static_cast<float>(reading);
}

// The file's callback holds this object's address, so the machine must stay where it was built.
Machine::Machine(Display& display, ClockSource& clock)
    : display_(display), clock_(clock), file_([this] { display_.waiting(*this); }) {
  text_.fill(' ');
  markAllZero();
}

void Machine::setTextMode() {
  // Told before mode_ and the contents change, so the display can still read the old picture. In
  // text mode already, the call only clears the screen and homes the cursor.
  if (mode_ != VideoMode::text) display_.beforeModeSwitch(*this);
  mode_ = VideoMode::text;
  text_.fill(' ');
  cursorRow_ = cursorColumn_ = 1;
  display_.screenChanged(*this);
}

void Machine::setGraphicsMode() {
  // Unlike setTextMode, this tells the display even when the mode stays the same, since pixels and
  // palette are wiped either way.
  display_.beforeModeSwitch(*this);
  mode_ = VideoMode::graphics;
  pixels_.fill(0);
  markAllZero();
  palette_.fill(PaletteEntry{});
  cursorRow_ = cursorColumn_ = 1;
  display_.screenChanged(*this);
}

void Machine::clearScreen() {
  if (mode_ == VideoMode::text) {
    text_.fill(' ');
  } else {
    pixels_.fill(0);
    // Goes with the fill above: column ranges left from the old picture would make later copies
    // and zeroing visit blank pixels.
    markAllZero();
  }
  cursorRow_ = cursorColumn_ = 1;
  display_.screenChanged(*this);
}

void Machine::moveCursor(int row, int column) {
  // Rows and columns count from 1; a position off the screen moves to the nearest edge, whose
  // column depends on the mode.
  cursorRow_ = std::clamp(row, 1, textRows);
  cursorColumn_ = std::clamp(column, 1, columns());
}

void Machine::scrollUp() noexcept {
  if (mode_ == VideoMode::text) {
    std::copy(text_.begin() + textColumns, text_.end(), text_.begin());
    std::fill(text_.end() - textColumns, text_.end(), ' ');
  } else {
    const int band = screenWidth * glyphSize;
    // The copy runs forward to a lower address, so the overlapping ranges do no harm. The ink
    // ranges below must move by the same number of rows.
    std::copy(pixels_.begin() + band, pixels_.end(), pixels_.begin());
    std::fill(pixels_.end() - band, pixels_.end(), 0);
    std::copy(inkFirst_.begin() + glyphSize, inkFirst_.end(), inkFirst_.begin());
    std::copy(inkEnd_.begin() + glyphSize, inkEnd_.end(), inkEnd_.begin());
    // An empty row is written as first = screenWidth and end = 0, so a minimum or maximum with
    // another range yields that other range.
    std::fill(inkFirst_.end() - glyphSize, inkFirst_.end(), screenWidth);
    std::fill(inkEnd_.end() - glyphSize, inkEnd_.end(), 0);
    // With a glyphSize of 8, ink rows 20 to 100 become 12 to 92. The upper limit leaves out the
    // band just blanked, and the lower one keeps the bottom from passing above the top.
    inkTop_ = std::max(inkTop_ - glyphSize, 0);
    inkBottom_ = std::clamp(inkBottom_ - glyphSize, inkTop_, screenHeight - glyphSize);
  }
}

void Machine::newLine() noexcept {
  cursorColumn_ = 1;
  // On the bottom row the picture moves instead of the cursor, so cursorRow_ stays within the
  // screen.
  if (cursorRow_ == textRows) {
    scrollUp();
  } else {
    ++cursorRow_;
  }
}

void Machine::drawGlyph(int row, int column, char c) noexcept {
  const Glyph8& glyph = glyph8x8(static_cast<unsigned char>(c));
  const auto ink = static_cast<std::uint8_t>(textColour_);
  std::uint8_t* cell = &pixels_[((row - 1) * glyphSize) * screenWidth + (column - 1) * glyphSize];
  for (int y = 0; y < glyphSize; ++y) {
    for (int x = 0; x < glyphSize; ++x) {
      // The cell is opaque: pixels without ink become 0 and wipe what was there.
      cell[y * screenWidth + x] = glyphBit(glyph[y], x) ? ink : 0;
    }
    // Marks the cell's full width even where the glyph row is blank; a range may be too wide but
    // must not be too narrow.
    markInk((row - 1) * glyphSize + y, (column - 1) * glyphSize, column * glyphSize);
  }
}

// Control codes get no special treatment and take a cell like any other character. The display is
// not told here; the callers do that once for the whole text.
void Machine::putCharacter(char c) noexcept {
  if (mode_ == VideoMode::text) {
    text_[(cursorRow_ - 1) * textColumns + (cursorColumn_ - 1)] = c;
  } else {
    drawGlyph(cursorRow_, cursorColumn_, c);
  }
  // The last column wraps at once, as the teletype output did.
  if (cursorColumn_ == columns()) {
    newLine();
  } else {
    ++cursorColumn_;
  }
}

void Machine::printText(std::string_view text) {
  for (char c : text) putCharacter(c);
  display_.screenChanged(*this);
}

void Machine::printLine(std::string_view text) {
  for (char c : text) putCharacter(c);
  // Text that has just filled the last column has already wrapped, so this second step leaves an
  // empty row after it.
  newLine();
  display_.screenChanged(*this);
}

namespace {

// The text of a whole number below 1e15 (the sign, a space for none, then the digits) from out on;
// returns its end, or nullptr for any other value.
char* wholeNumberText(float value, char (&out)[32]) noexcept {
  const float magnitude = std::fabs(value);
  // NaN fails the first comparison and infinity the second, so both return nullptr.
  if (!(magnitude == std::floor(magnitude) && magnitude < 1e15f)) return nullptr;
  out[0] = value < 0 ? '-' : ' ';
  // to_chars writes no terminating zero, so callers must stop at the returned end.
  return std::to_chars(out + 1, out + sizeof out, static_cast<long long>(magnitude)).ptr;
}

}  // namespace

std::string Machine::numberToText(float value) {
  char whole[32];
  if (char* end = wholeNumberText(value, whole)) return std::string(whole, end);
  const std::string sign = value < 0 ? "-" : " ";
  // The sign is already written, hence the absolute value: 2.5 gives " 2.5" and -0.5 gives "-0.5".
  return sign + shortestText(std::fabs(value));  // the shortest text that reads back as the same single value
}

void Machine::printNumber(float value) {
  // A whole number (the frame rate, printed every pass) goes without a string: in WebAssembly each
  // call made while one is alive goes out to JavaScript and back, in case it throws.
  char whole[32];
  if (const char* end = wholeNumberText(value, whole)) {
    for (const char* c = whole; c != end; ++c) putCharacter(*c);
  } else {
    for (char c : numberToText(value)) putCharacter(c);
  }
  putCharacter(' ');
  newLine();
  display_.screenChanged(*this);
}

// Only the low eight bits count: 256 becomes 0 and -1 becomes 255.
void Machine::setTextColour(int paletteIndex) { textColour_ = paletteIndex & 0xFF; }

void Machine::setPaletteEntry(int index, int red, int green, int blue) {
  // Components wrap instead of saturating: 63 stays 63, but 64 becomes 0.
  palette_[index & 0xFF] = PaletteEntry{static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
                                        static_cast<std::uint8_t>(blue & 63)};
}

void Machine::putImage(const std::uint16_t* image) {
  // The first word holds the width in bits, at eight bits a pixel, and the second the height: 2560
  // means 320 pixels. The pixels follow from the third word.
  const int width = std::min<int>(image[0] / 8, screenWidth);
  const int height = std::min<int>(image[1], screenHeight);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image + 2);
  for (int y = 0; y < height; ++y) {
    // Source rows advance by the image's own width, not the clipped one, so a wide image loses its
    // right side without skewing.
    std::copy_n(bytes + y * (image[0] / 8), width, pixels_.begin() + y * screenWidth);
    if (width > 0) markInk(y, 0, width);
  }
}

void Machine::writeVideoBytes(std::int32_t offset, const std::uint8_t* bytes, std::int32_t count) {
  const std::int32_t first = std::max(offset, 0), last = std::min(offset + count, screenWidth * screenHeight);
  if (first >= last) return;
  // With offset -5 the first five bytes fall before the screen, and copying starts at bytes + 5.
  std::copy(bytes + (first - offset), bytes + (last - offset), pixels_.begin() + first);
  // A run may cross rows: at a width of 320, offset 300 and count 40 mark columns 300 to 319 of
  // row 0 and 0 to 19 of row 1.
  for (std::int32_t y = first / screenWidth; y * screenWidth < last; ++y) {
    markInk(y, std::max(first - y * screenWidth, 0), std::min(last - y * screenWidth, screenWidth));
  }
}

// Zero in columns first to end - 1 of row y, written only where the row may hold something.
void Machine::zeroColumns(int y, int first, int end) {
  const int ink = inkFirst_[y], inkEnd = inkEnd_[y];
  const int from = std::max(first, ink), to = std::min(end, inkEnd);
  if (from >= to) return;
  std::fill(pixels_.begin() + y * screenWidth + from, pixels_.begin() + y * screenWidth + to, 0);
  // With ink in columns 10 up to 50, zeroing 0 up to 20 leaves 20 up to 50, and zeroing 40 up to
  // 60 leaves 10 up to 40. A hole in the middle changes nothing, as one range cannot describe it.
  if (first <= ink && end >= inkEnd) {
    inkFirst_[y] = screenWidth;
    inkEnd_[y] = 0;
  } else if (first <= ink) {
    inkFirst_[y] = static_cast<std::int16_t>(end);
  } else if (end >= inkEnd) {
    inkEnd_[y] = static_cast<std::int16_t>(first);
  }
}

void Machine::fillVideoRange(std::int32_t offset, std::uint8_t byte, std::int32_t count) {
  const std::int32_t first = std::max(offset, 0), last = std::min(offset + count, screenWidth * screenHeight);
  if (first >= last) return;
  // A nonzero byte fills the run in one go and the loop only marks it; zero is written row by row
  // in zeroColumns.
  if (byte != 0) std::fill(pixels_.begin() + first, pixels_.begin() + last, byte);
  for (std::int32_t y = first / screenWidth; y * screenWidth < last; ++y) {
    const int from = std::max(first - y * screenWidth, 0), to = std::min(last - y * screenWidth, screenWidth);
    if (byte != 0) {
      markInk(y, from, to);
    } else {
      zeroColumns(y, from, to);
    }
  }
}

// Each row is copied over the columns it may hold something in, now or before, in whole pieces of
// sixteen bytes, where both the image and the screen are zero outside those columns.
void Machine::putVideoImage(const std::uint8_t* image, int top, int bottom, int first, int end) {
  constexpr int piece = 16;
  // Pieces start at multiples of sixteen, so this keeps the last one from running past the row's
  // end.
  static_assert(screenWidth % piece == 0);
  top = std::max(top, 0);
  bottom = std::min(bottom, screenHeight);
  first = std::max(first, 0);
  end = std::min(end, screenWidth);
  // An empty box becomes a range no row is in, so the loop visits just the old ink rows and erases
  // them with the image's zeros.
  if (top >= bottom || first >= end) top = screenHeight, bottom = 0;
  for (int y = std::min(top, inkTop_), last = std::max(bottom, inkBottom_); y < last; ++y) {
    const bool inBox = y >= top && y < bottom;
    const int newFirst = inBox ? first : screenWidth, newEnd = inBox ? end : 0;
    // The union of old and new columns: the old ones are included so that the image's zeros
    // overwrite what the last picture left there.
    const int from = std::min<int>(inkFirst_[y], newFirst), to = std::max<int>(inkEnd_[y], newEnd);
    if (from >= to) continue;
    const std::uint8_t* source = image + y * screenWidth;
    std::uint8_t* row = pixels_.data() + y * screenWidth;
    // For columns 35 up to 70 the pieces start at 32, 48 and 64, so columns 32 to 79 are copied.
    for (int c = from - from % piece; c < to; c += piece) std::memcpy(row + c, source + c, piece);
    inkFirst_[y] = static_cast<std::int16_t>(newFirst);
    inkEnd_[y] = static_cast<std::int16_t>(newEnd);
  }
  inkTop_ = top;
  inkBottom_ = bottom;
}

std::string Machine::readKey() {
  // Polling comes first, so a key pushed during the poll can be returned by this same call.
  display_.keyPoll(*this);
  return keys_.take();
}

namespace {

// Why a file would not open, in the terms the user acts on.
PlatformError openError(const std::string& name, int error) {
  switch (error) {
    case ENOENT:
    // A path that runs through something other than a directory is reported as a missing file too.
    case ENOTDIR: return PlatformError(ErrorKind::fileNotFound, name);
    case EACCES:
    case EPERM: return PlatformError(ErrorKind::permissionDenied, name);
    default: return PlatformError(ErrorKind::cannotOpen, name + ": " + std::strerror(error));
  }
}

}  // namespace

void Machine::look() { display_.waiting(*this); }

void Machine::holdFileText(std::string name, std::string text) {
  // An open held text is read straight out of heldText_, so it must be closed before that string
  // is replaced.
  closeFiles();
  heldName_ = std::move(name);
  heldText_ = std::move(text);
}

void Machine::openTextFile(const std::string& name) {
  closeFiles();
  // The held text wins over a file of the same name on disk; an empty heldName_ means nothing is
  // held.
  if (!heldName_.empty() && name == heldName_) {
    file_.openText(heldText_);
    fileName_ = name;
    lineNumber_ = 0;
    return;
  }
  // A directory opens like a file and then reads as empty, which would pass for a short file.
  std::error_code ignored;
  if (std::filesystem::is_directory(name, ignored)) throw PlatformError(ErrorKind::isDirectory, name);
  // Cleared so that an older error is not reported as this one's; if the open leaves it 0, the
  // file counts as not found.
  errno = 0;
  file_.open(name, std::ios::binary);
  if (!file_.is_open()) throw openError(name, errno != 0 ? errno : ENOENT);
  fileName_ = name;
  lineNumber_ = 0;
}

std::string Machine::readTextLine() {
  // Checked before reading, so "a" followed by LF yields one line and then this error, not an
  // extra empty line. A last line without an ending is still returned.
  if (!file_.is_open() || file_.peek() == std::char_traits<char>::eof()) {
    throw PlatformError(ErrorKind::inputPastEnd, fileName_ + ", line " + std::to_string(lineNumber_ + 1));
  }
  std::string line;
  // A line ends at LF, CR LF or a lone CR.
  for (int c = file_.get(); c != std::char_traits<char>::eof(); c = file_.get()) {
    if (c == '\n') break;
    if (c == '\r') {
      if (file_.peek() == '\n') file_.get();
      break;
    }
    // A line of exactly maxTextLine characters passes and the next character throws, which also
    // bounds the memory an endless line can take.
    if (line.size() == maxTextLine) {
      throw PlatformError(ErrorKind::lineTooLong, fileName_ + ", line " + std::to_string(lineNumber_ + 1) +
                                                      ": more than " + std::to_string(maxTextLine) + " characters");
    }
    line.push_back(static_cast<char>(c));
  }
  // Counts only lines read in full, so the messages add 1 to name the line being read.
  ++lineNumber_;
  return line;
}

void Machine::closeFiles() {
  // Closing a stream that is not open would set its fail bit; the clear below also drops the
  // end-of-file state of the last read.
  if (file_.is_open()) file_.close();
  file_.clear();
}

// Does not return: the file is closed and the display restored before the exception unwinds to the
// program's entry.
void Machine::endProgram() {
  closeFiles();
  display_.restore();
  throw ProgramEnd{};
}

}  // namespace sv
