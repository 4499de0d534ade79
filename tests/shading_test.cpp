// Face shading, back-face culling, the draw list and the vertex shades.
#include "render/shading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "render/rotation.h"
#include "tests/float_bits.h"
#include "tests/lanes_fixture.h"
#include "tests/render_fixtures.h"

namespace {

struct Normal {
  float x, y, z;
};

// Faces 1..n over vertices 1..3; the matrix comes from the sine table or is set by hand.
struct ShadingTest : ::testing::Test {
  void faces(const std::vector<Normal>& normals) {
    store = svtest::makeStore(3, static_cast<int>(normals.size()));
    sv::buildSineTable(host.machine, render);
    for (std::size_t i = 0; i < normals.size(); ++i) {
      const int f = static_cast<int>(i + 1);
      store.normal(f, 1) = normals[i].x;
      store.normal(f, 2) = normals[i].y;
      store.normal(f, 3) = normals[i].z;
      for (int k = 1; k <= 3; ++k) store.corner(f, k) = static_cast<std::int16_t>(k);
    }
  }
  void turn(float angleX, float angleY, float angleZ) { sv::buildRotationMatrix(render, angleX, angleY, angleZ); }
  bool listed(int face) const {
    for (int k = 1; k <= store.visibleCount; ++k) {
      if (store.drawList[k] == face) return true;
    }
    return false;
  }

  svtest::HeadlessMachine host;
  sv::MeshStore store;
  sv::RenderState render = svtest::makeRender();
};

struct ShadeCase {
  const char* what;
  Normal normal;
  bool drawn;
  float shade;
};

// At rest the stored normal is the rotated one.
const ShadeCase restCases[] = {
    {"facing +Y", {0, 1, 0}, true, 63},
    {"perpendicular to Y, lit", {0, 0, 1}, true, 63},
    {"perpendicular to Y, dark: -63 clamped", {-1, 0, 0}, true, 0},
    {"towards the light: 109.05 clamped", {0.577f, 0.577f, 0.577f}, true, 63},
    {"facing -Y", {0, -1, 0}, false, 0},
    // (0.6 + 0.48 - 0.64) * 63 from the single-precision a = 1.08000004 and b = -0.639999986.
    {"culled yet lit", {0.6f, -0.64f, 0.48f}, false, 27.720003128051758f},
    {"degenerate face", {0, 0, 0}, true, 0},
    // a + b and the product are formed in double: in single 0.5 + 2^-25 would be 0.5, giving 31.5.
    {"sum kept in double", {0.5f, 0x1p-25f, 0}, true, 31.500001907348633f},
};

TEST_F(ShadingTest, RestNormalsGiveShadeAndVisibility) {
  std::vector<Normal> normals;
  for (const ShadeCase& c : restCases) normals.push_back(c.normal);
  faces(normals);
  turn(0, 0, 0);
  sv::shadeFaces(store, render, 63);
  for (std::size_t i = 0; i < std::size(restCases); ++i) {
    const ShadeCase& c = restCases[i];
    const int f = static_cast<int>(i + 1);
    EXPECT_EQ(listed(f), c.drawn) << c.what;
    EXPECT_EQ(store.faceShade[f], c.shade) << c.what;
  }
}

// Under a quarter turn about X the stored normal (x, y, z) turns to about (x, -z, y).
const ShadeCase turnedCases[] = {
    {"turned onto +Y", {0, 0, -1}, true, 63},
    {"turned onto -Y", {0, 0, 1}, false, 0},
    // Turned onto +Z, but its y is sinTable(180) = -2.07e-13, not 0: just behind the boundary.
    {"turned onto +Z, a hair past the boundary", {0, 1, 0}, false, 63},
    {"turned onto -X", {-1, 0, 0}, true, 0},
};

TEST_F(ShadingTest, NormalsTurnWithTheMatrix) {
  std::vector<Normal> normals;
  for (const ShadeCase& c : turnedCases) normals.push_back(c.normal);
  faces(normals);
  turn(90, 0, 0);
  sv::shadeFaces(store, render, 63);
  for (std::size_t i = 0; i < std::size(turnedCases); ++i) {
    const ShadeCase& c = turnedCases[i];
    const int f = static_cast<int>(i + 1);
    EXPECT_EQ(listed(f), c.drawn) << c.what;
    EXPECT_EQ(store.faceShade[f], c.shade) << c.what;
  }
}

// Entries set by hand, all distinct powers of two, show which ones a and b are made of:
// a = (m(k,1) + m(k,3)) and b = m(k,2) for the normal along input axis k.
TEST_F(ShadingTest, ReadsTheMatrixByInputAndOutputCoordinate) {
  faces({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}});
  const float m[3][3] = {{0.125f, 0.25f, 0.0625f}, {0.5f, 0.03125f, 0.015625f}, {-0.25f, 0.75f, 0.375f}};
  for (int in = 1; in <= 3; ++in) {
    for (int out = 1; out <= 3; ++out) render.matrix(in, out) = m[in - 1][out - 1];
  }
  sv::shadeFaces(store, render, 63);
  EXPECT_EQ(store.faceShade[1], 27.5625f);    // (0.1875 + 0.25) * 63
  EXPECT_EQ(store.faceShade[2], 34.453125f);  // (0.515625 + 0.03125) * 63
  EXPECT_EQ(store.faceShade[3], 55.125f);     // (0.125 + 0.75) * 63
  EXPECT_EQ(store.faceShade[4], 0.0f);        // b = -0.75
  EXPECT_EQ(store.visibleCount, 3);
}

// a is one double sum of pair sums: in single precision each 2^-25 would vanish against 0.5.
TEST_F(ShadingTest, PairSumsStayInDouble) {
  faces({{1, 0, 1}});
  render.matrix(1, 1) = 0.5f;
  render.matrix(1, 3) = 0x1p-25f;
  render.matrix(3, 1) = 0x1p-25f;
  sv::shadeFaces(store, render, 63);
  EXPECT_EQ(store.faceShade[1], 31.500003814697266f);  // 63 * 0.500000060
}

// a, b and the depth key are sums left to right: the first two terms cancel and the 2^-60 of
// the third survives, where summing it into -1 first would lose it.
TEST_F(ShadingTest, SumsRunLeftToRight) {
  faces({{1, 1, 1}});
  const float terms[3] = {1, -1, 0x1p-60f};
  for (int v = 1; v <= 3; ++v) store.rotY[v] = terms[v - 1];
  for (int column : {1, 2}) {  // a from the first output column, then b from the second
    for (int in = 1; in <= 3; ++in) {
      for (int out = 1; out <= 3; ++out) render.matrix(in, out) = out == column ? terms[in - 1] : 0;
    }
    store.visibleCount = 0;
    sv::shadeFaces(store, render, 63);
    EXPECT_EQ(store.faceShade[1], 63 * 0x1p-60f) << "column " << column;
    ASSERT_EQ(store.visibleCount, 1);
    EXPECT_EQ(store.depthKey[1], static_cast<float>(0x1p-60 / 3));
  }
}

TEST_F(ShadingTest, ListHoldsDrawnFacesInFaceOrderWithMeanDepth) {
  store = svtest::makeStore(7, 10);
  sv::buildSineTable(host.machine, render);
  const float rotY[8] = {0, 1, 2, 4, 1e8f, 1, -1e8f, 0.5f};
  for (int v = 1; v <= 7; ++v) store.rotY[v] = rotY[v];
  const std::int16_t corners[10][3] = {{1, 1, 1}, {1, 2, 3}, {1, 1, 1}, {1, 1, 1}, {4, 5, 6},
                                       {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {7, 7, 3}, {1, 1, 1}};
  const auto drawn = [](int f) { return f == 2 || f == 5 || f == 9; };
  for (int f = 1; f <= 10; ++f) {
    store.normal(f, 2) = drawn(f) ? 1.0f : -1.0f;
    for (int k = 1; k <= 3; ++k) store.corner(f, k) = corners[f - 1][k - 1];
    store.faceShade[f] = 99;
  }
  turn(0, 0, 0);
  sv::shadeFaces(store, render, 63);

  ASSERT_EQ(store.visibleCount, 3);
  EXPECT_EQ(store.drawList[1], 2);
  EXPECT_EQ(store.drawList[2], 5);
  EXPECT_EQ(store.drawList[3], 9);
  EXPECT_EQ(store.depthKey[1], 2.3333332538604736f);  // 7 / 3
  EXPECT_EQ(store.depthKey[2], 0.3333333432674408f);  // (1e8 + 1 - 1e8) / 3: in single the 1 would vanish
  EXPECT_EQ(store.depthKey[3], 1.6666666269302368f);  // (0.5 + 0.5 + 4) / 3
  // Every face gets its shade, listed or not.
  for (int f = 1; f <= 10; ++f) EXPECT_EQ(store.faceShade[f], drawn(f) ? 63.0f : 0.0f) << "face " << f;
}

TEST_F(ShadingTest, NoFacePassingLeavesTheListEmpty) {
  faces({{0, -1, 0}, {0.3f, -0.1f, 0.9f}});
  turn(0, 0, 0);
  sv::shadeFaces(store, render, 63);
  EXPECT_EQ(store.visibleCount, 0);
  EXPECT_GT(store.faceShade[2], 0.0f);
}

// Vertex shades: the unweighted mean of the listed faces' shades, the sum rounded to single
// after each face in slot order.
struct MeanCase {
  const char* what;
  std::vector<float> shades;
  float mean;
};

const MeanCase means[] = {
    {"63, 0 and 30", {63, 0, 30}, 31},
    {"no face", {}, 0},
    {"63 and 0", {63, 0}, 31.5f},
    // 2^-19 + 2^-19 = 2^-18 is one unit of 63; the mean 21 + 2^-18/3 rounds up to 21 + 2^-19.
    {"small shades first", {0x1p-19f, 0x1p-19f, 63}, 21.000001907348633f},
    // 63 + 2^-19 is a tie and stays 63, twice.
    {"small shades last", {63, 0x1p-19f, 0x1p-19f}, 21},
    {"one face", {12.6f}, 12.6f},
};

TEST_F(ShadingTest, VertexShadeIsTheMeanOfItsFaces) {
  int faceCount = 0;
  for (const MeanCase& c : means) faceCount += static_cast<int>(c.shades.size());
  store = svtest::makeStore(static_cast<int>(std::size(means)), faceCount);
  int f = 0;
  for (std::size_t i = 0; i < std::size(means); ++i) {
    const int v = static_cast<int>(i + 1);
    int n = 0;
    for (float shade : means[i].shades) {
      store.faceShade[++f] = shade;
      store.vertFace(v, ++n) = static_cast<std::int16_t>(f);
    }
    store.vertFace(v, sv::faceCountSlot) = static_cast<std::int16_t>(n);
    store.vertShade[v] = -1;
  }
  sv::MeshStore grouped = store;
  sv::averageVertexShadesPlain(store);
  sv::VertexShadeOrder order;
  sv::buildVertexShadeOrder(grouped, order);
  sv::averageVertexShades(grouped, order, 0, order.positions() - 1);
  for (std::size_t i = 0; i < std::size(means); ++i) {
    EXPECT_EQ(store.vertShade[i + 1], means[i].mean) << means[i].what;
    EXPECT_EQ(grouped.vertShade[i + 1], means[i].mean) << means[i].what << ", grouped by face count";
  }
}

// The tuned shading (eight or two faces a step, listed without branches) against its plain twin,
// bit for bit: random normals, some of zero length, some axis-aligned (shades of -0 and exact
// clamps), random attitudes, counts that leave every remainder for either width; with the AVX2
// lanes and without them.
using ShadingTwins = svtest::LanesTest;
SVTEST_EVERY_WIDTH(ShadingTwins);

TEST_P(ShadingTwins, TunedShadingGivesWhatThePlainOneGives) {
  svtest::HeadlessMachine host;
  sv::RenderState render = svtest::makeRender();
  sv::buildSineTable(host.machine, render);
  std::mt19937 random(8);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f), angle(0.0f, 359.0f), depth(-50.0f, 50.0f);
  std::uniform_int_distribution<int> kind(0, 7);
  for (int run = 0; run < 300; ++run) {
    const int points = 20, faces = 1 + run % 9 + (run % 4 == 0 ? 500 : 0);
    sv::MeshStore plain = svtest::makeStore(points, faces);
    for (int v = 1; v <= points; ++v) plain.rotY[v] = depth(random);
    for (int f = 1; f <= faces; ++f) {
      const int k = kind(random);
      for (int c = 1; c <= 3; ++c) {
        plain.normal(f, c) = k == 0 ? 0.0f : k == 1 ? (c == 1 + run % 3 ? -1.0f : 0.0f) : component(random);
        plain.corner(f, c) = static_cast<std::int16_t>(1 + random() % points);
      }
    }
    sv::MeshStore tuned = plain;
    sv::buildRotationMatrix(render, run % 5 == 0 ? 0 : angle(random), angle(random), angle(random));
    if (run % 10 == 1) {
      // All negative: a zero normal gives a = b = -0, and the shade -0, which no clamp touches.
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) render.matrix(i, j) = -0.5f;
    }
    sv::shadeFacesPlain(plain, render, 63);
    sv::shadeFaces(tuned, render, 63);
    ASSERT_EQ(tuned.visibleCount, plain.visibleCount) << "run " << run;
    for (int f = 0; f <= faces; ++f) {
      ASSERT_EQ(svtest::bitsOf(tuned.faceShade[f]), svtest::bitsOf(plain.faceShade[f])) << "face " << f;
    }
    for (int k = 1; k <= plain.visibleCount; ++k) {
      ASSERT_EQ(tuned.drawList[k], plain.drawList[k]) << "position " << k;
      ASSERT_EQ(svtest::bitsOf(tuned.depthKey[k]), svtest::bitsOf(plain.depthKey[k])) << "position " << k;
    }
  }
}

// A part of the faces, as the threads shade them: the part's seen faces in order, the same as the
// whole pass lists from that part, and nothing written past the place of the part's last face
// (the next part's list starts there).
TEST_P(ShadingTwins, PartListsItsSeenFacesAndWritesNothingPastItsEnd) {
  svtest::HeadlessMachine host;
  sv::RenderState render = svtest::makeRender();
  sv::buildSineTable(host.machine, render);
  std::mt19937 random(12);
  std::uniform_real_distribution<float> component(-1.0f, 1.0f), angle(0.0f, 359.0f);
  constexpr int faces = 300;
  constexpr std::int16_t untouched = -7;
  sv::MeshStore store = svtest::makeStore(3, faces);
  for (int f = 1; f <= faces; ++f) {
    for (int c = 1; c <= 3; ++c) store.normal(f, c) = component(random);
  }
  for (int run = 0; run < 100; ++run) {
    sv::buildRotationMatrix(render, angle(random), angle(random), angle(random));
    const int first = 1 + static_cast<int>(random() % faces);
    const int last = first + static_cast<int>(random() % (faces - first + 1));
    sv::MeshStore whole = store;
    sv::shadeFacesPlain(whole, render, 63);
    std::vector<std::int16_t> expected;
    for (int k = 1; k <= whole.visibleCount; ++k) {
      if (whole.drawList[k] >= first && whole.drawList[k] <= last) expected.push_back(whole.drawList[k]);
    }
    std::vector<std::int16_t> seen(static_cast<std::size_t>(last - first + 1 + 16), untouched);
    const int count = sv::shadeFaceRange(store, render, 63, first, last, seen.data());
    ASSERT_EQ(count, static_cast<int>(expected.size())) << first << ".." << last;
    for (int k = 0; k < count; ++k) ASSERT_EQ(seen[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)]);
    for (std::size_t k = static_cast<std::size_t>(last - first + 1); k < seen.size(); ++k) {
      ASSERT_EQ(seen[k], untouched) << "place " << k << " of the part " << first << ".." << last;
    }
    for (int f = first; f <= last; ++f) {
      ASSERT_EQ(svtest::bitsOf(store.faceShade[f]), svtest::bitsOf(whole.faceShade[f]));
    }
  }
}

// Vertex shades worked out by groups of one face count (eight vertices at a time where a group has
// them) against the vertices one by one: every count from 0 to 19, groups of every length, shades
// that are NaN, infinite, -0 or tiny, the whole order at once and in random parts. Which of two
// NaNs a sum keeps is the compiler's choice of operand order, so every NaN counts as one.
TEST_P(ShadingTwins, VertexShadesByFaceCountGiveWhatOneByOneGives) {
  std::mt19937 random(19);
  std::uniform_real_distribution<float> shade(0.0f, 63.0f);
  const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f,
                           0x1p-140f, 63.0f};
  const auto bits = [](float v) { return v != v ? 0x7FC00000u : svtest::bitsOf(v); };
  for (int run = 0; run < 60; ++run) {
    const int points = 1 + run * 7 % 300, faces = 40;
    sv::MeshStore plain = svtest::makeStore(points, faces);
    for (int f = 1; f <= faces; ++f) {
      plain.faceShade[f] = random() % 23 == 0 ? special[random() % std::size(special)] : shade(random);
    }
    for (int v = 1; v <= points; ++v) {
      // Mostly one count, as a regular mesh has, and now and then any other.
      const int n = random() % 4 != 0 ? run % 20 : static_cast<int>(random() % 20);
      for (int j = 1; j <= n; ++j) plain.vertFace(v, j) = static_cast<std::int16_t>(1 + random() % faces);
      plain.vertFace(v, sv::faceCountSlot) = static_cast<std::int16_t>(n);
    }
    sv::MeshStore grouped = plain;
    sv::averageVertexShadesPlain(plain);
    sv::VertexShadeOrder order;
    sv::buildVertexShadeOrder(grouped, order);
    ASSERT_EQ(order.positions(), points);
    if (run % 2 == 0) {
      sv::averageVertexShades(grouped, order, 0, points - 1);
    } else {
      for (int first = 0; first < points;) {
        const int last = std::min(points - 1, first + static_cast<int>(random() % 40));
        sv::averageVertexShades(grouped, order, first, last);
        first = last + 1;
      }
    }
    for (int v = 1; v <= points; ++v) {
      ASSERT_EQ(bits(grouped.vertShade[v]), bits(plain.vertShade[v])) << "run " << run << ", vertex " << v;
    }
  }
}

}  // namespace
