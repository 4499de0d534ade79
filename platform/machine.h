// The machine the program runs on: text and graphics screens, palette, keyboard buffer,
// clock and text files, with the operations the engine calls. Displays only present it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_input.h"

namespace sv {

class Display;

inline constexpr int textColumns = 80;
inline constexpr int textRows = 25;
inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;
// The period's monitors showed the screen at 4:3, so each pixel stood 6/5 as tall as wide.
inline constexpr int pixelShapeWidth = 5;
inline constexpr int pixelShapeHeight = 6;
inline constexpr int glyphSize = 8;                                  // graphics-mode text cells
inline constexpr int graphicsTextColumns = screenWidth / glyphSize;  // 40
inline constexpr int graphicsTextRows = screenHeight / glyphSize;    // 25
inline constexpr int keyBufferCapacity = 15;
// The longest line a text file may hold, line end not counted. A real object line is well under
// a hundred characters; the bound only keeps a file without line ends (a device, a stray binary)
// from taking memory without end.
inline constexpr std::size_t maxTextLine = 65536;

enum class VideoMode { text, graphics };

// 6-bit DAC components, 0 to 63.
struct PaletteEntry {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// The one conversion of a 6-bit DAC component to 8 bits that every display and picture uses.
constexpr std::uint8_t expandComponent(std::uint8_t sixBit) {
  return static_cast<std::uint8_t>((sixBit * 255 + 31) / 63);
}

// 8-bit red, green and blue.
using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb expandEntry(PaletteEntry entry) {
  return {expandComponent(entry.red), expandComponent(entry.green), expandComponent(entry.blue)};
}
// The whole palette through expandComponent, as every display and picture shows it.
std::array<Rgb, 256> expandPalette(const std::array<PaletteEntry, 256>& palette);

// Keys as readKey yields them: one character, or two (code 0, then the scan code) for an extended key.
class KeyBuffer {
 public:
  bool push(std::string key);  // false when the buffer is full and the key is dropped
  std::string take();          // "" when empty
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<std::string, keyBufferCapacity> keys_;
  int head_ = 0;
  int count_ = 0;
};

// Where clockSeconds gets its readings: the time of day, or a virtual clock for reproducible runs.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual float read() = 0;  // seconds since midnight, single precision
};

// Local time of day: hours*3600 + minutes*60 + seconds + hundredths/100.
class SystemClock final : public ClockSource {
 public:
  float read() override;
};

// Reading n gives start + n*step seconds, wrapped at midnight.
class VirtualClock final : public ClockSource {
 public:
  VirtualClock(double start, double step) : start_(start), step_(step) {}
  float read() override;
  long readings() const { return readings_; }

 private:
  double start_, step_;
  long readings_ = 0;
};

class Machine {
 public:
  Machine(Display& display, ClockSource& clock);

  // Screen.
  void setTextMode();
  void setGraphicsMode();
  void clearScreen();
  void moveCursor(int row, int column);  // counted from 1
  void printText(std::string_view text);
  void printLine(std::string_view text);
  static std::string numberToText(float value);
  void printNumber(float value);
  void setTextColour(int paletteIndex);
  void setPaletteEntry(int index, int red, int green, int blue);
  void putImage(const std::uint16_t* image);  // width in bits, height, then the pixel bytes
  void writeVideoByte(std::int32_t offset, std::uint8_t byte) {
    if (offset >= 0 && offset < screenWidth * screenHeight) {
      pixels_[offset] = byte;
      if (byte != 0) markInk(offset / screenWidth, offset % screenWidth, offset % screenWidth + 1);
    }
  }
  // count bytes from offset on, as as many writeVideoByte calls would write them.
  void writeVideoBytes(std::int32_t offset, const std::uint8_t* bytes, std::int32_t count);
  void fillVideoBytes(std::int32_t offset, std::uint8_t byte, std::int32_t count) {
    if (byte != 0 || !zeroAlready(offset, count)) fillVideoRange(offset, byte, count);
  }
  // The screen becomes the 320 x 200 bytes at image (row y at image + 320 y), as writeVideoBytes of
  // all of them would make it, for an image that is zero outside rows top to bottom - 1 and columns
  // first to end - 1. Only what may differ from what the screen holds is written.
  void putVideoImage(const std::uint8_t* image, int top, int bottom, int first, int end);

  // Keyboard and clock.
  std::string readKey();
  float clockSeconds() { return clock_.read(); }

  // Sequential text files in the current directory.
  void openTextFile(const std::string& name);
  // From now on a file opened under name reads text instead, as if the file held it: a model that
  // another program converted reaches the reader unchanged, with the file's name in its messages.
  void holdFileText(std::string name, std::string text);
  std::string readTextLine();
  void closeFiles();
  const std::string& fileName() const { return fileName_; }
  int lineNumber() const { return lineNumber_; }  // of the line read last

  // Lets the display look at its events during a long wait that is not a file's (see Display::waiting).
  void look();

  // Closes files, restores the display and unwinds to the entry with ProgramEnd.
  [[noreturn]] void endProgram();

  // What displays present and tests inspect.
  VideoMode mode() const { return mode_; }
  char textCell(int row, int column) const { return text_[(row - 1) * textColumns + (column - 1)]; }
  std::string textRow(int row) const { return std::string(&text_[(row - 1) * textColumns], textColumns); }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  const std::array<std::uint8_t, screenWidth * screenHeight>& pixels() const { return pixels_; }
  const std::array<PaletteEntry, 256>& palette() const { return palette_; }
  int textColour() const { return textColour_; }
  KeyBuffer& keys() { return keys_; }

 private:
  int columns() const { return mode_ == VideoMode::text ? textColumns : graphicsTextColumns; }
  // They only write memory and cannot fail. Declared so, the WebAssembly build calls them directly,
  // not through the JavaScript that catches exceptions (as printing the frame rate did, every frame).
  void putCharacter(char c) noexcept;
  void newLine() noexcept;
  void scrollUp() noexcept;
  void drawGlyph(int row, int column, char c) noexcept;
  void markInk(int y, int first, int end) {
    inkFirst_[y] = static_cast<std::int16_t>(std::min<int>(inkFirst_[y], first));
    inkEnd_[y] = static_cast<std::int16_t>(std::max<int>(inkEnd_[y], end));
    inkTop_ = std::min(inkTop_, y);
    inkBottom_ = std::max(inkBottom_, y + 1);
  }
  void markAllZero() {
    inkFirst_.fill(screenWidth);
    inkEnd_.fill(0);
    inkTop_ = screenHeight;
    inkBottom_ = 0;
  }
  void zeroColumns(int y, int first, int end);
  void fillVideoRange(std::int32_t offset, std::uint8_t byte, std::int32_t count);
  // count bytes from offset on lie in one row, outside the part of it that may hold anything.
  bool zeroAlready(std::int32_t offset, std::int32_t count) const {
    if (offset < 0 || offset >= screenWidth * screenHeight) return false;
    const int y = offset / screenWidth, x = offset % screenWidth;
    return x + count <= screenWidth && (x + count <= inkFirst_[y] || x >= inkEnd_[y]);
  }

  Display& display_;
  ClockSource& clock_;
  VideoMode mode_ = VideoMode::text;
  std::array<char, textColumns * textRows> text_{};
  std::array<std::uint8_t, screenWidth * screenHeight> pixels_{};
  // Every byte of screen row y outside columns inkFirst_[y] to inkEnd_[y] - 1 is zero (a row with
  // first >= end is all zero), so that a frame put on the screen need not clear what is already
  // clear. Whatever writes pixels_ keeps it true: a write widens the span, a zero fill may narrow it.
  // Rows outside inkTop_ to inkBottom_ - 1 are all zero.
  std::array<std::int16_t, screenHeight> inkFirst_, inkEnd_;
  int inkTop_ = 0, inkBottom_ = 0;
  std::array<PaletteEntry, 256> palette_{};
  int textColour_ = 7;
  int cursorRow_ = 1, cursorColumn_ = 1;
  KeyBuffer keys_;
  FileInput file_;  // while it waits, the display looks at its events
  std::string fileName_;
  int lineNumber_ = 0;
  std::string heldName_, heldText_;
};

}  // namespace sv
