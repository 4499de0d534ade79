// Long runs of both programs on the shipped teapot: a seeded random stream of
// every command, with hundreds of presses one way and back, the zoom far past
// what 16-bit columns hold and back through zero. The heap stays flat, and
// afterwards, stopped and zoomed back to about 1, the object looks as it does
// in a fresh run. The sanitizer build turns any fault of memory or arithmetic
// into a failure. VIEWER_LONG_RUN_PASSES sets the passes per program (the suite
// runs 60 000).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "driver/viewer.h"
#include "platform/errors.h"
#include "platform/keys.h"
#include "programs/variants.h"
#include "tests/machine_fixtures.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VIEWER_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VIEWER_SANITIZER_HEAP 1
#endif
#endif
#ifdef VIEWER_SANITIZER_HEAP
// The sanitizer runtime's count; declared here, as GCC ships no header for it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds on the heap, as the allocator in use counts them.
std::size_t heapInUse() {
#ifdef VIEWER_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

long passesWanted() {
  const char *text = std::getenv("VIEWER_LONG_RUN_PASSES");
  return text != nullptr ? std::atol(text) : 60000;
}

// One program's driver on a display that shows nothing; keys go in one per
// pass.
struct ProgramRun {
  svtest::WatchDisplay display;
  sv::VirtualClock clock{36000.0, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant;
  sv::Viewer viewer;

  explicit ProgramRun(const char *program)
      : variant(sv::makeVariant(program)), viewer(machine, *variant.target, withTeapot(variant.settings)) {
    display.pending = {" "};
    viewer.startUp();
    viewer.startGraphics();
  }
  static sv::ProgramSettings withTeapot(sv::ProgramSettings settings) {
    settings.objectFileName = VIEWER_SOURCE_DIR "/teapot.plg";
    return settings;
  }
  void pass(const std::string &key) {
    if (!key.empty()) display.pending = {key};
    viewer.runPass();
  }
};

// Lit pixels of the screen outside the frame-rate figure's character row.
std::vector<bool> litPixels(const sv::Machine &machine) {
  std::vector<bool> lit(sv::screenWidth * sv::screenHeight, false);
  for (int i = sv::glyphSize * sv::screenWidth; i < sv::screenWidth * sv::screenHeight; ++i) {
    lit[i] = machine.pixels()[i] != 0;
  }
  return lit;
}

// Bursts of one key, most of them followed by as many presses of the key that
// undoes it; zoom bursts lean back towards 1 so that the zoom wanders only
// within a few hundred. Planned into storage kept from the start, so that the
// stream itself takes nothing from the heap.
class KeyStream {
 public:
  explicit KeyStream(unsigned seed) : random_(seed) { planned_.reserve(2 * longestBurst); }

  std::string next(float zoom) {
    if (taken_ == planned_.size()) plan(zoom);
    return planned_[taken_++];
  }

 private:
  static constexpr int longestBurst = 600;

  void plan(float zoom) {
    static const std::vector<std::string> keys = {
        "q",
        "a",
        "w",
        "s",
        "e",
        "d",
        "Q",
        "A",
        "W",
        "S",
        "E",
        "D",
        "x",
        "X",
        "+",
        "-",
        "c",
        "C",
        // Keys that mean nothing, extended keys, and passes without a key.
        "z",
        "5",
        " ",
        sv::extendedKey(sv::scanCode::up),
        sv::extendedKey(sv::scanCode::f1),
        "",
    };
    planned_.clear();
    taken_ = 0;
    std::string key = keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random_)];
    // Mostly short bursts, now and then hundreds of presses.
    const int count =
        static_cast<int>(std::exp(std::uniform_real_distribution<double>(0.0, std::log(longestBurst))(random_)));
    if ((key == "+" || key == "-") && std::fabs(zoom) > 30.0f) key = zoom > 0 ? "-" : "+";
    planned_.insert(planned_.end(), count, key);
    if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) < 0.7)
      planned_.insert(planned_.end(), count, undo(key));
  }
  static std::string undo(const std::string &key) {
    static const std::string pairs = "qawsedQAWSED+-";
    const auto at = key.size() == 1 ? pairs.find(key[0]) : std::string::npos;
    if (at == std::string::npos) return key;
    return std::string(1, pairs[at ^ 1]);
  }

  std::mt19937 random_;
  std::vector<std::string> planned_;
  std::size_t taken_ = 0;
};

class LongRunTest : public testing::TestWithParam<const char *> {};

TEST_P(LongRunTest, ASeededStreamOfEveryCommand) {
  ProgramRun run(GetParam());
  sv::Viewer &viewer = run.viewer;
  const float step = run.variant.settings.zoomStep;
  KeyStream stream(20240601);

  // The shipped teapot's coordinates reach about 30 from its centre, so from a
  // zoom of 32767 / 30 on some corner no longer fits a 16-bit column; the
  // excursion goes to twice that and then below zero, one press per pass, after
  // an eighth of the run.
  const float excursionPeak = 2 * 32767.0f / 30.0f;
  const long excursionPasses = static_cast<long>(2 * excursionPeak / step) + 100;
  const long passes = std::max(passesWanted(), excursionPasses * 5 / 4);
  const long excursionStart = passes / 8;
  enum class Phase { random, up, down } phase = Phase::random;
  bool excursionDone = false, wentOffRange = false, crossedZero = false;

  const long checkpoint = std::max(passes / 20, 1L);
  std::size_t heapBaseline = 0, heapHighest = 0;
  for (long pass = 1; pass <= passes; ++pass) {
    if (!excursionDone && pass == excursionStart) phase = Phase::up;
    std::string key;
    switch (phase) {
      case Phase::random: key = stream.next(viewer.zoom); break;
      case Phase::up:
        key = "+";
        if (viewer.zoom >= excursionPeak) phase = Phase::down;
        break;
      case Phase::down:
        key = "-";
        if (viewer.zoom < -5.0f) {
          phase = Phase::random;
          excursionDone = true;
        }
        break;
    }
    run.pass(key);
    // The zoom divides by itself on the next press: never exactly zero.
    ASSERT_NE(viewer.zoom, 0.0f) << "pass " << pass;
    crossedZero = crossedZero || viewer.zoom < 0.0f;
    for (int v = 1; v <= viewer.store.pointBound && !wentOffRange; ++v) wentOffRange = viewer.store.offRange[v] != 0;

    if (pass % checkpoint == 0) {
      const std::size_t heap = heapInUse();
      if (pass == checkpoint) heapBaseline = heap;
      heapHighest = std::max(heapHighest, heap);
    }
  }
  EXPECT_TRUE(excursionDone);
  EXPECT_TRUE(wentOffRange);
  EXPECT_TRUE(crossedZero);
  // Nothing grows with the passes.
  EXPECT_LE(heapHighest, heapBaseline + 4096) << "heap at the first checkpoint " << heapBaseline;

  // Stop, and zoom back to about 1.
  run.pass("x");
  while (std::fabs(viewer.zoom - 1.0f) > step / 2) run.pass(viewer.zoom < 1.0f ? "+" : "-");
  run.pass("");
  const float angleX = viewer.angleX, angleY = viewer.angleY, angleZ = viewer.angleZ;
  run.pass("");  // a pass at rest: the frame it shows has the attitude read above
  const std::vector<bool> after = litPixels(run.machine);

  // A fresh run at the same attitude and zoom: every scaling rounds, so a pixel
  // may differ at an edge, but the object must be the same size and shape.
  ProgramRun fresh(GetParam());
  fresh.viewer.zoomObject(viewer.zoom - 1.0f);
  fresh.viewer.angleX = angleX, fresh.viewer.angleY = angleY, fresh.viewer.angleZ = angleZ;
  fresh.pass("");
  const std::vector<bool> expected = litPixels(fresh.machine);
  long litAfter = 0, litExpected = 0, differing = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    litAfter += after[i];
    litExpected += expected[i];
    differing += after[i] != expected[i];
  }
  EXPECT_GT(litExpected, 100);
  EXPECT_GT(litAfter, 100);
  EXPECT_LE(differing, litExpected / 50) << litAfter << " lit after the stream, " << litExpected << " in a fresh run";

  // R after all that gives back the very start: the coordinates bit for bit, and the frame of a
  // fresh run's first pass, every pixel below the frame counter.
  ProgramRun start(GetParam());
  run.pass("r");
  EXPECT_EQ(viewer.zoom, 1.0f);
  EXPECT_TRUE(viewer.store.vertX == start.viewer.store.vertX && viewer.store.vertY == start.viewer.store.vertY &&
              viewer.store.vertZ == start.viewer.store.vertZ);
  run.pass("");
  start.pass("");
  long differingFromStart = 0;
  for (int i = sv::glyphSize * sv::screenWidth; i < sv::screenWidth * sv::screenHeight; ++i) {
    differingFromStart += run.machine.pixels()[i] != start.machine.pixels()[i];
  }
  EXPECT_EQ(differingFromStart, 0);

  // Escape still ends the run the way it always does.
  EXPECT_THROW(run.pass(std::string(1, sv::escapeKey)), sv::ProgramEnd);
  EXPECT_EQ(run.display.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, LongRunTest, testing::Values("shadeview", "smoothview"));

}  // namespace
