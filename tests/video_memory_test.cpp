// The graphics screen as the machine keeps it: every write through its operations against a plain
// array written the obvious way, so that what the machine skips as "already zero" never leaves a
// stale byte behind, and the two targets' show against their plain present and clear with text
// printed, scrolled and cleared between frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"
#include "tests/render_fixtures.h"

namespace {

constexpr int screenBytes = sv::screenWidth * sv::screenHeight;
using Screen = std::array<std::uint8_t, screenBytes>;

// The bytes of the screen that differ from the plain array, the first few as column,row:got/want.
std::string differences(const Screen& got, const Screen& want) {
  std::ostringstream list;
  int count = 0;
  for (int i = 0; i < screenBytes; ++i) {
    if (got[i] == want[i]) continue;
    if (++count <= 8) {
      list << " " << i % sv::screenWidth << "," << i / sv::screenWidth << ":" << int{got[i]} << "/" << int{want[i]};
    }
  }
  if (count == 0) return "";
  return std::to_string(count) + " bytes differ:" + list.str();
}

// An image that holds non-zero bytes (and some zeros) only in the box given.
std::vector<std::uint8_t> boxImage(std::mt19937& random, int top, int bottom, int first, int end) {
  std::vector<std::uint8_t> image(screenBytes, 0);
  for (int y = std::max(top, 0); y < std::min(bottom, sv::screenHeight); ++y) {
    for (int x = std::max(first, 0); x < std::min(end, sv::screenWidth); ++x) {
      image[y * sv::screenWidth + x] = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : 1 + random() % 255);
    }
  }
  return image;
}

// Random operations on the graphics screen, each also done plainly on an array; text printing,
// scrolling, clearing and mode switches take the machine's own result as the new plain state, so
// what is checked is that every later write still gives the plain result over it.
TEST(VideoMemory, EveryWriteGivesWhatAPlainArrayGives) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    svtest::HeadlessMachine host;
    sv::Machine& machine = host.machine;
    machine.setGraphicsMode();
    Screen plain{};
    for (int step = 0; step < 1500; ++step) {
      const int op = below(11);
      std::string what = "op " + std::to_string(op);
      switch (op) {
        case 0: {  // one byte, zero or not
          const int offset = below(screenBytes + 20) - 10;
          const auto byte = static_cast<std::uint8_t>(below(3) == 0 ? 0 : below(256));
          machine.writeVideoByte(offset, byte);
          if (offset >= 0 && offset < screenBytes) plain[offset] = byte;
          break;
        }
        case 1: {  // a run of bytes across rows, partly off either end
          const int offset = below(screenBytes + 400) - 200, count = below(900);
          std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
          for (auto& b : bytes) b = static_cast<std::uint8_t>(below(2) == 0 ? 0 : below(256));
          machine.writeVideoBytes(offset, bytes.data(), count);
          for (int i = 0; i < count; ++i) {
            if (offset + i >= 0 && offset + i < screenBytes) plain[offset + i] = bytes[i];
          }
          break;
        }
        case 2:
        case 3: {  // fills, mostly zero: pieces of a row, whole rows, the whole screen
          const int shape = below(4);
          const int offset = shape == 3 ? 0 : below(screenBytes + 400) - 200;
          const int count = shape == 0 ? below(40) : shape == 1 ? below(320) : shape == 2 ? below(2000) : screenBytes;
          const auto byte = static_cast<std::uint8_t>(op == 3 && below(3) == 0 ? 1 + below(255) : 0);
          machine.fillVideoBytes(offset, byte, count);
          for (int i = 0; i < count; ++i) {
            if (offset + i >= 0 && offset + i < screenBytes) plain[offset + i] = byte;
          }
          break;
        }
        case 4:
        case 5:
        case 6: {  // a whole image, non-zero only in a box (sometimes empty or off the screen)
          const int top = below(220) - 10, bottom = top + below(80) - 5;
          const int first = below(340) - 10, end = first + below(200) - 5;
          const std::vector<std::uint8_t> image = boxImage(random, top, bottom, first, end);
          machine.putVideoImage(image.data(), top, bottom, first, end);
          std::copy(image.begin(), image.end(), plain.begin());
          std::ostringstream box;
          box << " box rows " << top << ".." << bottom << " columns " << first << ".." << end;
          what += box.str();
          break;
        }
        case 7: {  // an image the old way, of a width and height of its own
          const int width = 8 * below(41), height = below(201);
          std::vector<std::uint16_t> image(2 + static_cast<std::size_t>(width / 8 * height + 1) / 2 + 1, 0);
          image[0] = static_cast<std::uint16_t>(width);
          image[1] = static_cast<std::uint16_t>(height);
          auto* bytes = reinterpret_cast<std::uint8_t*>(image.data() + 2);
          for (int i = 0; i < width / 8 * height; ++i)
            bytes[i] = static_cast<std::uint8_t>(below(4) == 0 ? 0 : below(256));
          machine.putImage(image.data());
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 8; ++x) plain[y * sv::screenWidth + x] = bytes[y * (width / 8) + x];
          break;
        }
        case 8: {  // text anywhere, on the last row too, so that the screen scrolls
          machine.setTextColour(below(4) == 0 ? 0 : below(256));
          machine.moveCursor(below(4) == 0 ? 25 : 1 + below(25), 1 + below(40));
          const std::string text(static_cast<std::size_t>(below(50)), static_cast<char>('!' + below(90)));
          if (below(2) == 0) {
            machine.printText(text);
          } else {
            machine.printLine(text);
          }
          plain = machine.pixels();
          break;
        }
        case 9: {  // a number at the top left, as the frame-rate count prints it
          machine.setTextColour(63);
          machine.moveCursor(1, 1);
          machine.printNumber(static_cast<float>(below(100000)));
          plain = machine.pixels();
          break;
        }
        default: {  // a clear, or a trip through text mode
          if (below(3) == 0) {
            machine.setTextMode();
            machine.printLine("text mode leaves the pixels alone");
            if (below(2) == 0) machine.clearScreen();
            machine.setGraphicsMode();
          } else {
            machine.clearScreen();
          }
          plain = machine.pixels();
          break;
        }
      }
      const std::string diff = differences(machine.pixels(), plain);
      ASSERT_EQ(diff, "") << "seed " << seed << ", step " << step << ", " << what;
    }
  }
}

// ---- Both targets over a screen that text and clears write on too ------------------------------

// One frame's content: nothing, a small block, or the window's whole width.
enum class Drawn { nothing, left, right, wide, top };

// What happens on the screen between two frames.
enum class Between { nothing, frameRate, textInTheWindow, scroll, clear };

struct Step {
  Drawn drawn;
  Between between;
};

// Frames that move from one place to another and to nothing, with text printed, scrolled and
// cleared in between, on both programs' targets.
const Step steps[] = {
    {Drawn::left, Between::frameRate},       {Drawn::right, Between::frameRate},
    {Drawn::nothing, Between::frameRate},    {Drawn::top, Between::textInTheWindow},
    {Drawn::left, Between::nothing},         {Drawn::nothing, Between::textInTheWindow},
    {Drawn::nothing, Between::nothing},      {Drawn::wide, Between::scroll},
    {Drawn::right, Between::clear},          {Drawn::left, Between::scroll},
    {Drawn::nothing, Between::clear},        {Drawn::top, Between::frameRate},
    {Drawn::wide, Between::textInTheWindow}, {Drawn::left, Between::frameRate},
};

void writeBetween(sv::Machine& machine, Between between, int frame) {
  switch (between) {
    case Between::nothing: break;
    case Between::frameRate:
      machine.moveCursor(1, 1);
      machine.printNumber(static_cast<float>(frame * 137));
      break;
    case Between::textInTheWindow:
      machine.moveCursor(10, 12);
      machine.printText("stale?");
      break;
    case Between::scroll:
      machine.moveCursor(25, 30);
      machine.printLine("scrolls up");
      break;
    case Between::clear: machine.clearScreen(); break;
  }
}

// The box each kind of frame draws in, in screen (and grid) columns and rows.
struct Box {
  int top, bottom, first, last;
};
Box boxOf(Drawn drawn) {
  switch (drawn) {
    case Drawn::left: return {60, 80, 80, 100};
    case Drawn::right: return {90, 130, 150, 240};
    case Drawn::wide: return {16, 184, 75, 246};
    case Drawn::top: return {0, 12, 0, 319};
    case Drawn::nothing: break;
  }
  return {0, -1, 0, -1};
}

struct TwoMachines {
  svtest::HeadlessMachine plainHost, tunedHost;
  TwoMachines() {
    for (sv::Machine* m : {&plainHost.machine, &tunedHost.machine}) {
      m->setGraphicsMode();
      m->setTextColour(63);
      m->fillVideoBytes(0, 0x5A, screenBytes);  // what start-up could leave
    }
  }
  void between(Between b, int frame) {
    writeBetween(plainHost.machine, b, frame);
    writeBetween(tunedHost.machine, b, frame);
  }
};

TEST(ShowOverText, FrameImageGivesWhatPresentThenClearGive) {
  TwoMachines screens;
  sv::FrameImage plain, tuned;
  plain.create();
  tuned.create();
  int frame = 0;
  for (int round = 0; round < 2; ++round) {
    for (const Step& step : steps) {
      const Box box = boxOf(step.drawn);
      for (int y = box.top; y <= box.bottom && y < 200; ++y) {
        for (int x = box.first; x <= box.last; ++x) {
          const auto value = static_cast<std::int16_t>((x * 7 + y * 3 + frame) % 64);
          putPixel(plain, x, y, value);
          if ((x + y) % 2 == 0) {
            putPixel(tuned, x, y, value);
          } else {
            pixelRow(tuned, y)[x] = static_cast<std::uint8_t>(value);
          }
        }
      }
      plain.presentFrame(screens.plainHost.machine);
      plain.clearFrame();
      tuned.show(screens.tunedHost.machine);
      ASSERT_EQ(differences(screens.tunedHost.machine.pixels(), screens.plainHost.machine.pixels()), "")
          << "frame " << frame;
      ASSERT_EQ(tuned.words(), plain.words()) << "frame " << frame;
      screens.between(step.between, frame);
      ++frame;
    }
  }
}

TEST(ShowOverText, SampleGridGivesWhatThePlainResolveGives) {
  TwoMachines screens;
  sv::SampleGrid plain, tuned;
  for (sv::SampleGrid* grid : {&plain, &tuned}) {
    grid->initSampleTarget();
    grid->buildShadeMap();
  }
  int frame = 0;
  for (int round = 0; round < 2; ++round) {
    for (const Step& step : steps) {
      Box box = boxOf(step.drawn);
      box.top = std::max(box.top, sv::SampleGrid::firstRow);
      box.bottom = std::min(box.bottom, sv::SampleGrid::lastRow);
      box.first = std::max(box.first, sv::SampleGrid::firstColumn);
      box.last = std::min(box.last, sv::SampleGrid::lastColumn);
      for (int r = box.top; r <= box.bottom; ++r) {
        for (int c = box.first; c <= box.last; ++c) {
          const auto value = static_cast<std::int16_t>((c * 5 + r * 11 + frame) % 70 - 3);
          plain.putSample(c, r, value);
          if ((c + r) % 2 == 0) {
            tuned.putSample(c, r, value);
          } else {
            pixelRow(tuned, r)[c - sv::SampleGrid::firstColumn] = value;
          }
        }
      }
      plain.resolveSamplesPlain(screens.plainHost.machine);
      tuned.resolveSamples(screens.tunedHost.machine);
      ASSERT_EQ(differences(screens.tunedHost.machine.pixels(), screens.plainHost.machine.pixels()), "")
          << "frame " << frame;
      for (int r = sv::SampleGrid::firstRow; r <= sv::SampleGrid::lastRow; ++r)
        for (int c = sv::SampleGrid::firstColumn; c <= sv::SampleGrid::lastColumn; ++c)
          ASSERT_EQ(tuned.sample(c, r), plain.sample(c, r)) << c << "," << r << ", frame " << frame;
      screens.between(step.between, frame);
      ++frame;
    }
  }
}

}  // namespace
