// The frames-per-second window and its print in the top-left corner.
#include "driver/frame_rate.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/display/headless.h"
#include "platform/font.h"
#include "platform/machine.h"

namespace {

// Gives the readings it was handed, one per call.
class ListClock final : public sv::ClockSource {
 public:
  explicit ListClock(std::vector<float> readings) : readings_(std::move(readings)) {}
  float read() override { return readings_.at(next_++); }

 private:
  std::vector<float> readings_;
  std::size_t next_ = 0;
};

struct WindowCase {
  const char* what;
  float start;                // the reading at start-up
  std::vector<float> frames;  // one reading per frame
  std::vector<float> shown;   // the value printed in each frame
};

const WindowCase windowCases[] = {
    // The window closes only on a reading strictly more than a second after its start; the frame
    // that closes it is the first one counted in the next window.
    {"the first second shows 0",
     100,
     {100.1f, 100.5f, 101, 101.05f, 101.5f, 102, 102.04f, 102.1f},
     {0, 0, 0, 3, 3, 3, 3, 4}},
    {"a long wait at the prompt closes the first window empty", 100, {105, 105.5f, 106.25f}, {0, 0, 2}},
    {"frames slower than a second show 1 from the second on", 100, {101.5f, 103, 104.5f, 106}, {0, 1, 1, 1}},
    // lastSecond + 1 is formed in double: 65535.05859375 + 1 lies below the reading 65536.0625,
    // though in single precision the sum would round up to that very reading.
    {"the sum is not rounded to single", 65535.06f, {65535.5f, 65536.06f}, {0, 1}},
    // The clock starts again at 0 after midnight: a reading below the window's start closes it,
    // or the shown value would stay put for nearly a day.
    {"midnight", 86399.5f, {86399.75f, 0.25f, 0.75f, 1.5f}, {0, 1, 1, 2}},
};

TEST(FrameRate, WindowRule) {
  for (const WindowCase& c : windowCases) {
    std::vector<float> readings = {c.start};
    readings.insert(readings.end(), c.frames.begin(), c.frames.end());
    sv::HeadlessDisplay display;
    ListClock clock(readings);
    sv::Machine machine(display, clock);
    sv::FrameRate rate;
    rate.start(machine);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      rate.update(machine);
      EXPECT_EQ(rate.shown(), c.shown[i]) << c.what << ", frame " << i + 1;
    }
  }
}

// The 8x8 cell at text row 1 and the given column shows the character in ink 63 on 0.
void expectCell(const sv::Machine& machine, int column, char c) {
  const sv::Glyph8& glyph = sv::glyph8x8(static_cast<unsigned char>(c));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int want = sv::glyphBit(glyph[y], x) ? 63 : 0;
      ASSERT_EQ(machine.pixels()[y * 320 + (column - 1) * 8 + x], want)
          << "'" << c << "' in column " << column << ", pixel " << x << "," << y;
    }
  }
}

TEST(FrameRate, PrintsAtTheTopLeftAfterEveryFrame) {
  std::vector<float> readings = {500};
  for (int i = 0; i < 12; ++i) readings.push_back(500.5f);
  readings.push_back(501.5f);
  sv::HeadlessDisplay display;
  ListClock clock(readings);
  sv::Machine machine(display, clock);
  machine.setGraphicsMode();
  machine.setTextColour(63);
  constexpr std::uint8_t marker = 0x55;
  for (int offset = 0; offset < 320 * 200; ++offset) machine.writeVideoByte(offset, marker);

  sv::FrameRate rate;
  rate.start(machine);
  rate.update(machine);
  expectCell(machine, 1, ' ');
  expectCell(machine, 2, '0');
  expectCell(machine, 3, ' ');
  EXPECT_EQ(machine.pixels()[3 * 8], marker);  // the cell after " 0 "
  EXPECT_EQ(machine.cursorRow(), 2);           // the line break
  EXPECT_EQ(machine.cursorColumn(), 1);

  for (int i = 0; i < 12; ++i) rate.update(machine);
  ASSERT_EQ(rate.shown(), 12);
  expectCell(machine, 1, ' ');
  expectCell(machine, 2, '1');
  expectCell(machine, 3, '2');
  expectCell(machine, 4, ' ');
  EXPECT_EQ(machine.pixels()[4 * 8], marker);
  // Every print starts again at row 1: the second text row was never drawn on.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(machine.pixels()[8 * 320 + x], marker) << "pixel " << x << ",8";
}

}  // namespace
