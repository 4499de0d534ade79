// Key commands, the zoom steps and the angle update of the main loop.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "driver/viewer.h"
#include "platform/errors.h"
#include "programs/variants.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::TestMachine;

std::string extended(int scanCode) { return sv::extendedKey(scanCode); }

// A viewer of one program whose store holds the given vertices, without the start-up.
struct Rig {
  TestMachine t;
  sv::ProgramVariant variant;
  sv::Viewer viewer;

  explicit Rig(const char* program = "shadeview", std::vector<float> xs = {30.0f, -7.5f, 3.0f})
      : variant(sv::makeVariant(program)), viewer(t.machine, *variant.target, variant.settings) {
    viewer.setSettings();
    sv::allocateMeshStore(viewer.store, static_cast<float>(xs.size()), 0);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      viewer.store.vertX[i + 1] = xs[i];
      viewer.store.vertY[i + 1] = -xs[i];
      viewer.store.vertZ[i + 1] = xs[i] / 2;
    }
  }

  void press(const std::string& key) {
    t.machine.keys().push(key);
    viewer.handleKey();
  }
};

struct Speeds {
  float x, y, z;
  bool operator==(const Speeds&) const = default;
};

Speeds speedsOf(const sv::Viewer& v) { return {v.speedX, v.speedY, v.speedZ}; }

TEST(HandleKeyTest, EachRotationKeyInEitherCase) {
  struct Case {
    const char* keys;
    Speeds expected;
  };
  const std::vector<Case> cases = {
      {"q", {2, 0, 0}},
      {"Q", {2, 0, 0}},
      {"a", {-2, 0, 0}},
      {"A", {-2, 0, 0}},
      {"w", {0, 2, 0}},
      {"W", {0, 2, 0}},
      {"s", {0, -2, 0}},
      {"S", {0, -2, 0}},
      {"e", {0, 0, 2}},
      {"E", {0, 0, 2}},
      {"d", {0, 0, -2}},
      {"D", {0, 0, -2}},
      {"qa", {0, 0, 0}},
      {"qqq", {6, 0, 0}},
      {"QqQ", {6, 0, 0}},
      {"aaaa", {-8, 0, 0}},
      {"qwe", {2, 2, 2}},
      {"qwwddd", {2, 4, -6}},
      {"qwex", {0, 0, 0}},
      {"qXw", {0, 2, 0}},
      // Keys of no command.
      {"z", {0, 0, 0}},
      {"1", {0, 0, 0}},
      {" ", {0, 0, 0}},
      {"\r", {0, 0, 0}},
      {"=", {0, 0, 0}},
      {"_", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rig rig;
    for (const char* k = c.keys; *k; ++k) rig.press(std::string(1, *k));
    EXPECT_EQ(speedsOf(rig.viewer), c.expected);
    EXPECT_EQ(rig.viewer.zoom, 1.0f);
  }
}

TEST(HandleKeyTest, SpeedsHaveNoLimit) {
  Rig rig;
  for (int i = 0; i < 400; ++i) rig.press("q");
  EXPECT_EQ(rig.viewer.speedX, 800.0f);
}

TEST(HandleKeyTest, ExtendedKeysChangeNothing) {
  // Cursor and function keys, and scan codes that happen to be the codes of command letters.
  for (const std::string& key :
       {extended(72), extended(80), extended(75), extended(77), extended(59), extended('Q'), extended('q'),
        extended('+'), extended('-'), extended(27), extended('X'), extended('C')}) {
    SCOPED_TRACE(static_cast<int>(key[1]));
    Rig rig;
    rig.viewer.speedX = 4;
    rig.viewer.angleY = 10;
    rig.t.machine.setGraphicsMode();
    rig.t.machine.writeVideoByte(1000, 7);
    EXPECT_NO_THROW(rig.press(key));
    EXPECT_EQ(speedsOf(rig.viewer), (Speeds{4, 0, 0}));
    EXPECT_EQ(rig.viewer.zoom, 1.0f);
    EXPECT_EQ(rig.viewer.store.vertX[1], 30.0f);
    EXPECT_EQ(rig.t.machine.pixels()[1000], 7);
  }
}

TEST(HandleKeyTest, OneKeyPerCallAndNothingWhenNoneWaits) {
  Rig rig;
  rig.viewer.handleKey();
  EXPECT_EQ(speedsOf(rig.viewer), (Speeds{0, 0, 0}));
  rig.t.machine.keys().push("q");
  rig.t.machine.keys().push("w");
  rig.viewer.handleKey();
  EXPECT_EQ(speedsOf(rig.viewer), (Speeds{2, 0, 0}));
  EXPECT_EQ(rig.t.machine.keys().size(), 1);
  rig.viewer.handleKey();
  EXPECT_EQ(speedsOf(rig.viewer), (Speeds{2, 2, 0}));
}

TEST(HandleKeyTest, XStopsEverythingAndKeepsTheAttitude) {
  Rig rig;
  for (const char* k : {"q", "w", "w", "d"}) rig.press(k);
  rig.viewer.advanceAngles();
  rig.viewer.advanceAngles();
  EXPECT_EQ(rig.viewer.angleX, 4.0f);
  EXPECT_EQ(rig.viewer.angleY, 8.0f);
  EXPECT_EQ(rig.viewer.angleZ, 356.0f);
  rig.press("x");
  EXPECT_EQ(speedsOf(rig.viewer), (Speeds{0, 0, 0}));
  EXPECT_EQ(rig.viewer.angleX, 4.0f);
  EXPECT_EQ(rig.viewer.angleY, 8.0f);
  EXPECT_EQ(rig.viewer.angleZ, 356.0f);
  rig.viewer.advanceAngles();
  EXPECT_EQ(rig.viewer.angleX, 4.0f);
  EXPECT_EQ(rig.viewer.angleZ, 356.0f);
}

TEST(HandleKeyTest, CClearsTheGraphicsScreen) {
  for (const char* key : {"c", "C"}) {
    Rig rig;
    rig.t.machine.setGraphicsMode();
    rig.t.machine.setTextColour(63);
    rig.t.machine.printText("12 fps");
    for (int i = 0; i < 320 * 200; i += 97) rig.t.machine.writeVideoByte(i, 33);
    rig.viewer.speedX = 2;
    rig.press(key);
    for (const std::uint8_t p : rig.t.machine.pixels()) ASSERT_EQ(p, 0);
    EXPECT_EQ(rig.t.machine.mode(), sv::VideoMode::graphics);
    EXPECT_EQ(rig.t.machine.cursorRow(), 1);
    EXPECT_EQ(rig.t.machine.cursorColumn(), 1);
    EXPECT_EQ(rig.viewer.speedX, 2.0f);
  }
}

TEST(HandleKeyTest, EscapeEndsAtOnce) {
  Rig rig;
  rig.viewer.speedX = 2;
  rig.t.machine.keys().push("\x1b");
  rig.t.machine.keys().push("q");
  EXPECT_THROW(rig.viewer.handleKey(), sv::ProgramEnd);
  EXPECT_EQ(rig.t.display.restores, 1);
  EXPECT_EQ(rig.viewer.speedX, 2.0f);
}

// Escape in a main-loop pass ends it before the angles move; a key shows in the next pass.
TEST(MainLoopPassTest, KeysTakeEffectInThePassThatReadsThem) {
  svtest::ScratchDir dir;
  TestMachine t;
  sv::ProgramVariant variant = sv::makeVariant("shadeview");
  variant.settings.objectFileName = dir.write("tri.plg", "tri 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n");
  sv::Viewer viewer(t.machine, *variant.target, variant.settings);
  t.display.pending = {" "};
  viewer.startUp();
  viewer.startGraphics();

  t.display.pending = {"q"};
  viewer.runPass();
  EXPECT_EQ(viewer.speedX, 2.0f);
  EXPECT_EQ(viewer.angleX, 2.0f);  // the same pass's angle update adds it
  viewer.runPass();
  EXPECT_EQ(viewer.angleX, 4.0f);

  t.display.pending = {"\x1b"};
  EXPECT_THROW(viewer.runPass(), sv::ProgramEnd);
  EXPECT_EQ(viewer.angleX, 4.0f);
  EXPECT_EQ(t.display.restores, 1);
}

// The zoom after each press, from 1.0 by the single steps nearest 0.1 and 0.2: each sum
// 1.0 - 0.10000000149011612 * k rounded to single at every step.
TEST(ZoomTest, TheZoomAfterEachPress) {
  struct Case {
    const char* program;
    std::string keys;
    std::vector<double> zooms;
  };
  const std::vector<Case> cases = {
      {"shadeview",
       std::string(11, '-'),
       {0.8999999761581421, 0.7999999523162842, 0.6999999284744263, 0.5999999046325684, 0.49999991059303284,
        0.3999999165534973, 0.2999999225139618, 0.19999992847442627, 0.09999992698431015, -7.450580596923828e-08,
        -0.10000007599592209}},
      {"shadeview", "+", {1.100000023841858}},
      {"shadeview", "-+", {0.8999999761581421, 1.0}},
      {"smoothview",
       "-----",
       {0.800000011920929, 0.6000000238418579, 0.40000003576278687, 0.20000003278255463, 2.9802322387695312e-08}},
      {"smoothview", "+", {1.2000000476837158}},
      {"smoothview", "-", {0.800000011920929}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.keys);
    Rig rig(c.program);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      rig.press(std::string(1, c.keys[i]));
      EXPECT_EQ(static_cast<double>(rig.viewer.zoom), c.zooms[i]) << "after press " << i + 1;
    }
  }
}

TEST(ZoomTest, TheStepIsTheSingleNearestATenth) {
  EXPECT_EQ(static_cast<double>(sv::makeVariant("shadeview").settings.zoomStep), 0.10000000149011612);
  EXPECT_EQ(static_cast<double>(sv::makeVariant("smoothview").settings.zoomStep), 0.20000000298023224);
}

// vert * newZoom / oldZoom with the product first, in double, stored once.
TEST(ZoomTest, CoordinatesAreRescaledInPlace) {
  Rig rig;
  rig.press("-");
  // 30 * 0.8999999761581421 = 26.99999928..., which rounds to 27 in single.
  EXPECT_EQ(rig.viewer.store.vertX[1], 27.0f);
  EXPECT_EQ(rig.viewer.store.vertY[1], -27.0f);
  EXPECT_EQ(rig.viewer.store.vertZ[1], 13.5f);
  // 3 * 0.8999999761581421 = 2.69999992847..., nearest single 2.6999998092651367.
  EXPECT_EQ(rig.viewer.store.vertX[3], 2.6999998092651367f);
  rig.press("-");
  // 27 * 0.7999999523162842 / 0.8999999761581421 = 23.9999992..., single 24.
  EXPECT_EQ(rig.viewer.store.vertX[1], 24.0f);
  // 2.6999998092651367 * 0.7999999523162842 / 0.8999999761581421 = 2.39999986..., single 2.3999998569488525.
  EXPECT_EQ(rig.viewer.store.vertX[3], 2.3999998569488525f);
  rig.press("-");
  // 24 * 0.6999999284744263 / 0.7999999523162842 = 20.99999821...; single 21. Rounding the product
  // to single before the division would give 20.999998092651367.
  EXPECT_EQ(rig.viewer.store.vertX[1], 21.0f);
  EXPECT_EQ(rig.viewer.store.vertX[2], -5.25f);
  EXPECT_EQ(rig.viewer.store.vertX[3], 2.0999999046325684f);
  EXPECT_EQ(rig.viewer.store.vertX[0], 0.0f);
}

TEST(ZoomTest, ElevenPressesMirrorTheObjectAtATenth) {
  Rig rig;
  for (int i = 0; i < 10; ++i) rig.press("-");
  // Every coordinate is now about -7.45e-8 of its prepared value: everything at the centre.
  EXPECT_NEAR(rig.viewer.store.vertX[1], 30 * -7.450580596923828e-08, 1e-11);
  EXPECT_LT(rig.viewer.store.vertX[1], 0.0f);
  rig.press("-");
  // About -0.1 of the prepared values: mirrored through the centre, a tenth of the size.
  EXPECT_NEAR(rig.viewer.store.vertX[1], -3.0, 1e-5);
  EXPECT_NEAR(rig.viewer.store.vertY[1], 3.0, 1e-5);
  EXPECT_NEAR(rig.viewer.store.vertX[2], 0.75, 1e-6);
  // One plus goes back to -7.450580596923828e-08 (the difference of two close singles is exact), not 0.
  rig.press("+");
  EXPECT_EQ(static_cast<double>(rig.viewer.zoom), -7.450580596923828e-08);
}

TEST(AdvanceAnglesTest, WrapsIntoZeroTo359) {
  struct Case {
    float angle, speed, expected;
  };
  const std::vector<Case> cases = {
      {0, 2, 2},
      {358, 4, 2},
      {0, -2, 358},
      {2, -4, 358},
      {358, 2, 0},
      {0, 720, 0},
      {10, 720, 10},
      {358, 720, 358},
      {180, -720, 180},
      {0, -722, 358},
      {0, -360, 0},
      {100, 0, 100},
      {359, 361, 0},
      {1, -1, 0},
      {0, 36000, 0},
      // Whole degrees in practice; a half goes to the even neighbour before the remainder.
      {2, 0.5f, 2},
      {3, 0.5f, 4},
      {0, -0.5f, 0},
      {0, -1.5f, 358},
      {359, 0.5f, 0},
  };
  for (const Case& c : cases) {
    // X and Y take the case, Z a sum of its own, so that a mix-up of the axes shows.
    Rig rig;
    rig.viewer.angleX = c.angle;
    rig.viewer.speedX = c.speed;
    rig.viewer.angleY = c.angle;
    rig.viewer.speedY = c.speed;
    rig.viewer.angleZ = 90;
    rig.viewer.speedZ = 4;
    rig.viewer.advanceAngles();
    EXPECT_EQ(rig.viewer.angleX, c.expected) << c.angle << " + " << c.speed;
    EXPECT_EQ(rig.viewer.angleY, c.expected) << c.angle << " + " << c.speed;
    EXPECT_EQ(rig.viewer.angleZ, 94.0f);
    EXPECT_EQ(rig.viewer.speedX, c.speed);
  }
}

TEST(AdvanceAnglesTest, EachAxisTakesItsOwnSpeed) {
  Rig rig;
  rig.viewer.speedX = 2;
  rig.viewer.speedY = -4;
  rig.viewer.speedZ = 720;
  rig.viewer.angleZ = 123;
  for (int pass = 1; pass <= 200; ++pass) {
    rig.viewer.advanceAngles();
    EXPECT_EQ(rig.viewer.angleX, static_cast<float>((2 * pass) % 360));
    EXPECT_EQ(rig.viewer.angleY, static_cast<float>(((-4 * pass) % 360 + 360) % 360));
    EXPECT_EQ(rig.viewer.angleZ, 123.0f);
  }
}

}  // namespace
