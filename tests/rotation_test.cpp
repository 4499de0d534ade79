// The rotation matrix: which table entries make each element, and what the matrix does to vectors.
#include "render/rotation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "tests/render_fixtures.h"

namespace {

using Matrix = float[3][3];  // [input coordinate][output coordinate], both from 0

struct RotationTest : ::testing::Test {
  void SetUp() override { sv::buildSineTable(host.machine, render); }
  float m(int in, int out) const { return render.matrix(in, out); }

  svtest::HeadlessMachine host;
  sv::RenderState render = svtest::makeRender();
};

TEST_F(RotationTest, RestIsExactlyTheIdentity) {
  sv::buildRotationMatrix(render, 0, 0, 0);
  for (int in = 1; in <= 3; ++in) {
    for (int out = 1; out <= 3; ++out) {
      EXPECT_EQ(m(in, out), in == out ? 1.0f : 0.0f) << "entry (" << in << "," << out << ")";
    }
  }
}

// Quarter turns, and two of them combined: each maps the axes onto axes, up to the ~2e-13 of
// sinTable(180). The combined cases tell Rx*Ry*Rz from the other orders of composition.
struct QuarterTurn {
  const char* what;
  float angleX, angleY, angleZ;
  Matrix expected;  // rotated component j = sum over k of expected[k][j] * input k
};

const QuarterTurn quarterTurns[] = {
    {"X 90: (x,-z,y)", 90, 0, 0, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
    {"Y 90: (z,y,-x)", 0, 90, 0, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}},
    {"Z 90: (-y,x,z)", 0, 0, 90, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
    {"Z then Y: (z,x,y)", 0, 90, 90, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {"Z then X: (-y,-z,x)", 90, 0, 90, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}}},
    {"Y 180: (-x,y,-z)", 0, 180, 0, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
};

TEST_F(RotationTest, QuarterTurnsMapAxesOntoAxes) {
  for (const QuarterTurn& t : quarterTurns) {
    sv::buildRotationMatrix(render, t.angleX, t.angleY, t.angleZ);
    for (int in = 1; in <= 3; ++in) {
      for (int out = 1; out <= 3; ++out) {
        EXPECT_NEAR(m(in, out), t.expected[in - 1][out - 1], 1e-12) << t.what << ", entry (" << in << "," << out << ")";
      }
    }
  }
}

// With a table that holds its own index, every entry shows which look-ups and products made it:
// sx = ax, cx = ax + 90 and so on, all small enough to be exact.
struct IndexCase {
  float angleX, angleY, angleZ;
  Matrix expected;
};

const IndexCase indexCases[] = {
    // sx 1, cx 91, sy 2, cy 92, sz 3, cz 93
    {1,
     2,
     3,
     {{92 * 93, 91 * 3 + 1 * 2 * 93, 1 * 3 - 91 * 2 * 93},
      {-92 * 3, 91 * 93 - 1 * 2 * 3, 1 * 93 + 91 * 2 * 3},
      {2, -1 * 92, 91 * 92}}},
    // 359 reads its cosine at index 449, the highest index read.
    {359, 0, 0, {{90 * 90, 0, 0}, {0, 449 * 90, 359 * 90}, {0, -359 * 90, 449 * 90}}},
    {0, 359, 0, {{449 * 90, 0, -90 * 359 * 90}, {0, 90 * 90, 0}, {359, 0, 90 * 449}}},
    {0, 0, 359, {{90 * 449, 90 * 359, 0}, {-90 * 359, 90 * 449, 0}, {0, 0, 90 * 90}}},
};

TEST_F(RotationTest, EntriesReadTheTableAtTheAngleAndNinetyDegreesOn) {
  for (int d = 0; d < sv::sinTableSize; ++d) render.sinTable[d] = static_cast<float>(d);
  for (const IndexCase& c : indexCases) {
    sv::buildRotationMatrix(render, c.angleX, c.angleY, c.angleZ);
    for (int in = 1; in <= 3; ++in) {
      for (int out = 1; out <= 3; ++out) {
        EXPECT_EQ(m(in, out), c.expected[in - 1][out - 1])
            << "angles " << c.angleX << "," << c.angleY << "," << c.angleZ << ", entry (" << in << "," << out << ")";
      }
    }
  }
}

// Each entry is formed in double and rounded once: with the three-factor products rounded to
// single on the way, three entries of each of these would come out one unit off.
struct ExactCase {
  float angleX, angleY, angleZ;
  Matrix expected;
};

const ExactCase exactCases[] = {
    {338,
     123,
     47,
     {{-0.371442944f, 0.463834882f, -0.804293096f},
      {0.398323774f, 0.862108409f, 0.313220888f},
      {0.838670552f, -0.204025373f, -0.504980564f}}},
    {17,
     233,
     301,
     {{-0.309957653f, -0.939973712f, 0.142743155f},
      {-0.515856206f, 0.292386144f, 0.805234551f},
      {-0.798635483f, 0.175953686f, -0.575518548f}}},
};

TEST_F(RotationTest, EntriesAreRoundedToSingleOnlyWhenStored) {
  for (const ExactCase& c : exactCases) {
    sv::buildRotationMatrix(render, c.angleX, c.angleY, c.angleZ);
    for (int in = 1; in <= 3; ++in) {
      for (int out = 1; out <= 3; ++out) {
        EXPECT_EQ(m(in, out), c.expected[in - 1][out - 1])
            << "angles " << c.angleX << "," << c.angleY << "," << c.angleZ << ", entry (" << in << "," << out << ")";
      }
    }
  }
}

// Every whole-degree triple gives a rotation to single precision: rows and columns of length 1,
// mutually perpendicular, within a few units in the last place.
TEST_F(RotationTest, WholeDegreeTriplesAreOrthonormal) {
  const double tolerance = 4 * FLT_EPSILON;
  std::vector<int> angles;
  for (int a = 0; a < 360; a += 7) angles.push_back(a);
  for (int a : {89, 90, 91, 179, 180, 181, 269, 270, 271, 359}) angles.push_back(a);
  for (int ax : angles) {
    for (int ay : angles) {
      for (int az : angles) {
        sv::buildRotationMatrix(render, static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az));
        for (int p = 1; p <= 3; ++p) {
          for (int q = p; q <= 3; ++q) {
            double rows = 0, columns = 0;
            for (int k = 1; k <= 3; ++k) {
              rows += static_cast<double>(m(p, k)) * m(q, k);
              columns += static_cast<double>(m(k, p)) * m(k, q);
            }
            const double want = p == q ? 1.0 : 0.0;
            if (std::fabs(rows - want) > tolerance || std::fabs(columns - want) > tolerance) {
              ADD_FAILURE() << "angles " << ax << "," << ay << "," << az << ": products " << p << "," << q << " give "
                            << rows << " and " << columns;
              return;
            }
          }
        }
      }
    }
  }
}

// The matrix is the turn about Z, then Y, then X, each right-handed: compared with the same
// composition formed from exact sines.
TEST_F(RotationTest, MatchesTheComposedTurnsAtOddAngles) {
  const double pi = 3.14159265358979323846;
  struct Angles {
    int x, y, z;
  };
  for (const Angles& a :
       {Angles{30, 0, 0}, Angles{0, 45, 0}, Angles{0, 0, 60}, Angles{17, 233, 301}, Angles{359, 181, 2}}) {
    sv::buildRotationMatrix(render, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
    const double x = a.x * pi / 180, y = a.y * pi / 180, z = a.z * pi / 180;
    // Rx, Ry, Rz in column-vector form, [row][column].
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}};
    const double ry[3][3] = {{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}};
    const double rz[3][3] = {{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}};
    double ryz[3][3] = {}, r[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) ryz[i][j] += ry[i][k] * rz[k][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] += rx[i][k] * ryz[k][j];
    for (int in = 1; in <= 3; ++in) {
      for (int out = 1; out <= 3; ++out) {
        // rotMatrix(k, j) is row j, column k of the rotation.
        EXPECT_NEAR(m(in, out), r[out - 1][in - 1], 1e-6)
            << "angles " << a.x << "," << a.y << "," << a.z << ", entry (" << in << "," << out << ")";
      }
    }
  }
}

}  // namespace
