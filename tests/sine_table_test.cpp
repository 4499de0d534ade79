// The sine table of whole degrees, made with pi rounded to eleven decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/rotation.h"
#include "tests/machine_fixtures.h"

namespace {

struct Built {
  sv::RenderState render;
  std::string row;
  int cursorRow;
};

Built build() {
  svtest::TestMachine t;
  Built built;
  t.machine.moveCursor(18, 1);
  sv::buildSineTable(t.machine, built.render);
  built.row = t.machine.textRow(18);
  built.cursorRow = t.machine.cursorRow();
  return built;
}

TEST(SineTableTest, ProgressLineAndSize) {
  const Built b = build();
  std::string expected = "Precomputing SIN-Tables";
  expected.resize(80, ' ');
  EXPECT_EQ(b.row, expected);
  EXPECT_EQ(b.cursorRow, 19);
  EXPECT_EQ(b.render.sinTable.size(), 451u);
}

TEST(SineTableTest, ExactEntries) {
  const Built b = build();
  const auto& t = b.render.sinTable;
  EXPECT_EQ(t[0], 0.0f);
  // Within a few 1e-13 of the quarter turns; in single precision that is exactly +-1.
  EXPECT_EQ(t[90], 1.0f);
  EXPECT_EQ(t[270], -1.0f);
  EXPECT_EQ(t[450], 1.0f);
  // sin 30 degrees is 0.5 to within 1e-13, far below half a single step at 0.5.
  EXPECT_EQ(t[30], 0.5f);
  EXPECT_EQ(t[150], 0.5f);
  EXPECT_EQ(t[210], -0.5f);
  EXPECT_EQ(t[330], -0.5f);
  EXPECT_EQ(t[390], 0.5f);
  // sin 45 degrees = 0.70710678118...; the nearest single is 0.707106769084930419921875.
  EXPECT_EQ(t[45], 0.707106769084930419921875f);
  EXPECT_EQ(t[135], 0.707106769084930419921875f);
}

// 3.14159265359 = pi + 2.0676e-13 (pi = 3.14159265358979323846...). So 180 degrees is pi plus
// that much and its sine is -2.0676e-13; 360 degrees is 2 pi + 4.1352e-13, sine +4.1352e-13. The
// double product is within a few 1e-16 of those angles.
TEST(SineTableTest, HalfAndWholeTurnsAreTinyButNotZero) {
  const Built b = build();
  const auto& t = b.render.sinTable;
  EXPECT_LT(t[180], 0.0f);
  EXPECT_NEAR(t[180], -2.0676154e-13, 2e-15);
  EXPECT_GT(t[360], 0.0f);
  EXPECT_NEAR(t[360], 4.1352308e-13, 2e-15);
  // Not the values of the exact pi / 180, which give about 1.2e-16 and -2.4e-16.
  EXPECT_GT(std::fabs(t[180]), 1e-13);
  EXPECT_GT(std::fabs(t[360]), 1e-13);
}

TEST(SineTableTest, EveryEntryIsTheSineOfItsDegrees) {
  const Built b = build();
  const double pi = 3.14159265358979323846;
  for (int d = 0; d <= 450; ++d) {
    // Single rounding (at most 3e-8 near 1) plus the factor's error (below 1e-12 at 450 degrees).
    EXPECT_NEAR(b.render.sinTable[d], std::sin(d * pi / 180), 4e-8) << d;
    // The cosine read as the sine 90 degrees on agrees with the sine's symmetry.
    if (d <= 360) {
      EXPECT_NEAR(b.render.sinTable[d + 90], std::cos(d * pi / 180), 4e-8) << d;
    }
  }
}

}  // namespace
