// The window display's own cost per frame: what its key poll does for a new frame (events, the
// picture through the palette, the upload, the scaling and the present) without the wait that
// paces the loop to 1/60 s. Needs an X display; run it under Xvfb as the end-to-end tests do:
//   xvfb-run -s '-screen 0 2048x1536x24' build/release/bin/window_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/window.h"
#include "platform/display/window_layout.h"
#include "platform/display/window_picture.h"
#include "platform/display/window_scaling.h"
#include "platform/machine.h"

namespace {

constexpr double framePeriodSeconds = 1.0 / 60;

// The machines' own display: the window is driven by the benchmark, not by their hooks.
struct NoDisplay final : sv::Display {
  void keyPoll(sv::Machine&) override {}
};

// A screen in one of the two modes, as the programs fill it: the graphics screen with the grey
// ramp, a shaded object's worth of pixels and the frame-rate count; the text screen with the
// start-up text. With last set, the screen's last pixel or character differs, so that telling
// the two apart reads the whole picture, the worst case.
struct Screen {
  Screen(sv::VideoMode mode, bool last) {
    if (mode == sv::VideoMode::graphics) {
      machine.setGraphicsMode();
      for (int i = 0; i < 64; ++i) machine.setPaletteEntry(i, i, i, i);
      for (int y = 40; y < 170; ++y) {
        for (int x = 90; x < 230; ++x) machine.writeVideoByte(y * sv::screenWidth + x, (x + y) % 64);
      }
      machine.setTextColour(63);
      machine.printText("FPS 60");
      if (last) machine.writeVideoByte(sv::screenWidth * sv::screenHeight - 1, 63);
    } else {
      machine.setTextMode();
      for (int row = 1; row <= 20; ++row) machine.printLine("teapot has 529 points and 992 polygons. Press a key.");
      if (last) {
        machine.moveCursor(sv::textRows - 1, sv::textColumns);
        machine.printText("x");
      }
    }
  }
  NoDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
};

// The window of the size asked for last, kept open from one run of a benchmark to the next: a
// virtual X server now and then refuses a connection made just after one closed, so each new
// size is tried a few times.
std::unique_ptr<sv::Display> openWindow;
sv::Size windowSize;

sv::Display* windowOfSize(sv::Size size, std::string& whyNot) {
  if (openWindow && windowSize.width == size.width && windowSize.height == size.height) return openWindow.get();
  openWindow.reset();
  for (int attempt = 0; attempt < 10 && !openWindow; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    openWindow = sv::openUnpacedWindowDisplay("window_bench", size, whyNot);
  }
  windowSize = size;
  return openWindow.get();
}

const char* modeName(sv::VideoMode mode) { return mode == sv::VideoMode::graphics ? "graphics" : "text"; }

// One frame of the window at the given size, each pass a new frame (two screens in turn).
// "share" is the wall time of a frame as a share of the 1/60 s the loop is paced to.
void BM_WindowFrame(benchmark::State& state, sv::VideoMode mode, bool changing) {
  const sv::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  std::string whyNot;
  sv::Display* window = windowOfSize(size, whyNot);
  if (!window) {
    state.SkipWithError(("no window: " + whyNot).c_str());
    return;
  }
  Screen screens[2] = {{mode, false}, {mode, changing}};
  for (int i = 0; i < 4; ++i) window->keyPoll(screens[i % 2].machine);  // the textures made, the window mapped
  int next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    window->keyPoll(screens[next].machine);
    next ^= 1;
  }
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  state.counters["share"] = wall.count() / static_cast<double>(state.iterations()) / framePeriodSeconds;
}

// The picture alone, the first step of every poll.
void BM_DrawScreen(benchmark::State& state, sv::VideoMode mode) {
  Screen screen(mode, false);
  sv::ScreenPicture picture;
  for (auto _ : state) {
    sv::drawScreen(screen.machine, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
  }
}

// The scaling alone, as the window does it on SDL's software renderer (no X needed).
void BM_ScalePicture(benchmark::State& state, sv::VideoMode mode) {
  const sv::Size size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  Screen screen(mode, false);
  sv::ScreenPicture picture;
  sv::drawScreen(screen.machine, picture);
  const sv::Size pictureSize{picture.width, picture.height};
  const sv::PictureLayout layout = sv::layoutPicture(pictureSize, size, true);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(layout.width) * layout.height);
  sv::PictureScaler scaler;
  scaler.prepare(pictureSize, sv::intermediateSize(pictureSize, layout), {layout.width, layout.height});
  for (auto _ : state) {
    scaler.scale(picture.pixels.data(), out.data(), layout.width);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void applyWindowSizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"width", "height"})->Args({960, 720})->Args({640, 480})->Args({1920, 1440});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const char* display = std::getenv("DISPLAY");
  const bool haveX = display && *display;
  if (!haveX) {
    std::puts(
        "window_bench: the window's frames are skipped, there is no X display (DISPLAY is unset). Run it under\n"
        "a virtual one: xvfb-run -s '-screen 0 2048x1536x24' window_bench");
  }
  for (const sv::VideoMode mode : {sv::VideoMode::graphics, sv::VideoMode::text}) {
    const std::string name = modeName(mode);
    if (haveX) {
      benchmark::RegisterBenchmark(("BM_WindowFrame/" + name).c_str(), BM_WindowFrame, mode, true)
          ->Apply(applyWindowSizes);
      // The same frame again: the picture is drawn and compared, nothing is presented.
      benchmark::RegisterBenchmark(("BM_WindowFrameUnchanged/" + name).c_str(), BM_WindowFrame, mode, false)
          ->ArgNames({"width", "height"})
          ->Args({960, 720})
          ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(("BM_DrawScreen/" + name).c_str(), BM_DrawScreen, mode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_ScalePicture/" + name).c_str(), BM_ScalePicture, mode)->Apply(applyWindowSizes);
  }
  benchmark::RunSpecifiedBenchmarks();
  openWindow.reset();
  benchmark::Shutdown();
  return 0;
}
