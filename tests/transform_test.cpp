// Vertex transform and projection: rounding, off-screen positions and the 16-bit range.
#include "render/transform.h"

#include <gtest/gtest.h>

#include <cmath>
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

constexpr float inf = std::numeric_limits<float>::infinity();

struct Vertex {
  float x, y, z;
};

// One vertex per case, all transformed in one frame.
struct TransformTest : ::testing::Test {
  void load(const std::vector<Vertex>& vertices) {
    store = svtest::makeStore(static_cast<int>(vertices.size()), 0);
    sv::buildSineTable(host.machine, render);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      store.vertX[i + 1] = vertices[i].x;
      store.vertY[i + 1] = vertices[i].y;
      store.vertZ[i + 1] = vertices[i].z;
    }
  }
  void frame(float angleX = 0, float angleY = 0, float angleZ = 0) {
    sv::buildRotationMatrix(render, angleX, angleY, angleZ);
    sv::transformVertices(store, render, 160, 100);
  }

  svtest::HeadlessMachine host;
  sv::MeshStore store;
  sv::RenderState render = svtest::makeRender();
};

// At rest the column is round(x + 160), the row round(z + 100), ties to even, and y is the depth.
struct Projection {
  Vertex vertex;
  int column, row;
};

const Projection restProjections[] = {
    {{10.5f, 1, 10.5f}, 170, 110},                        // 170.5 and 110.5 go down to the even neighbour
    {{11.5f, 2, 11.5f}, 172, 112},                        // 171.5 and 111.5 go up
    {{-160.5f, 3, -100.5f}, 0, 0},                        // -0.5 goes to 0
    {{-161.5f, 4, -101.5f}, -2, -2},                      // -1.5 goes to -2
    {{10.5f + 0x1p-20f, 5, 10.5f + 0x1p-20f}, 171, 111},  // no rounding to single before the centre
    {{-200, 6, 150}, -40, 250},                           // off the screen: kept, not clipped
    {{300, -7, -250}, 460, -150},
    {{0, 8, 0}, 160, 100},
};

TEST_F(TransformTest, RestProjectionRoundsTiesToEvenAndKeepsOffScreenPositions) {
  std::vector<Vertex> vertices;
  for (const Projection& p : restProjections) vertices.push_back(p.vertex);
  load(vertices);
  frame();
  for (std::size_t i = 0; i < std::size(restProjections); ++i) {
    const Projection& p = restProjections[i];
    const int v = static_cast<int>(i + 1);
    EXPECT_EQ(store.screenX[v], p.column) << "vertex " << v;
    EXPECT_EQ(store.screenY[v], p.row) << "vertex " << v;
    EXPECT_EQ(store.rotX[v], p.vertex.x) << "vertex " << v;
    EXPECT_EQ(store.rotY[v], p.vertex.y) << "vertex " << v;
    EXPECT_EQ(store.rotZ[v], p.vertex.z) << "vertex " << v;
    EXPECT_EQ(store.offRange[v], 0) << "vertex " << v;
  }
}

TEST_F(TransformTest, ElementZeroIsNeitherReadNorWritten) {
  load({{1, 2, 3}});
  store.vertX[0] = 50;
  store.vertZ[0] = 50;
  frame();
  EXPECT_EQ(store.rotX[0], 0.0f);
  EXPECT_EQ(store.rotZ[0], 0.0f);
  EXPECT_EQ(store.screenX[0], 0);
  EXPECT_EQ(store.screenY[0], 0);
}

TEST_F(TransformTest, OriginLandsOnTheCentreAtEveryRotation) {
  load({{0, 0, 0}});
  for (int ax = 0; ax < 360; ax += 29) {
    for (int ay = 0; ay < 360; ay += 31) {
      for (int az = 0; az < 360; az += 37) {
        frame(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az));
        ASSERT_EQ(store.screenX[1], 160) << ax << "," << ay << "," << az;
        ASSERT_EQ(store.screenY[1], 100) << ax << "," << ay << "," << az;
      }
    }
  }
}

// A quarter turn about Z takes (x, y, z) to (-y, x, z): the matrix is read (input, output).
TEST_F(TransformTest, TurnedVertexProjectsRotatedXAndZ) {
  load({{10, 20, 30}, {-4, 0, 6}});
  frame(0, 0, 90);
  EXPECT_EQ(store.rotX[1], -20.0f);
  EXPECT_EQ(store.rotY[1], 10.0f);
  EXPECT_EQ(store.rotZ[1], 30.0f);
  EXPECT_EQ(store.screenX[1], 140);
  EXPECT_EQ(store.screenY[1], 130);
  EXPECT_EQ(store.screenX[2], 160);
  EXPECT_EQ(store.screenY[2], 106);
  EXPECT_EQ(store.rotY[2], -4.0f);
}

// The three terms are summed left to right in double and rounded once. With every entry 1:
// in single precision the two small terms of the first vertex would each vanish against 1; for
// the second, x + y cancels first and leaves the z term, which -1 + z first would lose.
TEST_F(TransformTest, SumIsFormedLeftToRightInDoubleAndRoundedOnce) {
  load({{1, 0x1p-24f, 0x1p-24f}, {1, -1, 0x1p-60f}});
  for (int in = 1; in <= 3; ++in) {
    for (int out = 1; out <= 3; ++out) render.matrix(in, out) = 1;
  }
  sv::transformVertices(store, render, 160, 100);
  for (const std::vector<float>* rotated : {&store.rotX, &store.rotY, &store.rotZ}) {
    EXPECT_EQ((*rotated)[1], 1.0f + 0x1p-23f);
    EXPECT_EQ((*rotated)[2], 0x1p-60f);
  }
}

// A column or row that no 16-bit integer holds, after rounding, marks the vertex for the frame.
struct Range {
  Vertex vertex;
  bool marked;
  int column, row;  // when not marked
};

const Range ranges[] = {
    {{32607, 0, 0}, false, 32767, 100},
    {{32608, 0, 0}, true, 0, 0},
    {{32607.5f, 0, 0}, true, 0, 0},  // 32767.5 rounds to the even 32768
    {{-32928, 0, 0}, false, -32768, 100},
    {{-32928.5f, 0, 0}, false, -32768, 100},  // -32768.5 rounds to the even -32768
    {{-32929, 0, 0}, true, 0, 0},
    {{0, 0, 32667}, false, 160, 32767},
    {{0, 0, 32667.5f}, true, 0, 0},
    {{0, 0, -32868}, false, 160, -32768},
    {{0, 0, -32869}, true, 0, 0},
    {{1e30f, 0, 0}, true, 0, 0},
    {{inf, 0, 0}, true, 0, 0},
    {{0, 0, -inf}, true, 0, 0},
    {{std::nanf(""), 0, 0}, true, 0, 0},
    {{0, 1e30f, 0}, false, 160, 100},  // depth alone has no screen position
};

TEST_F(TransformTest, PositionsOutsideSixteenBitsAreMarked) {
  std::vector<Vertex> vertices;
  for (const Range& r : ranges) vertices.push_back(r.vertex);
  load(vertices);
  frame();
  for (std::size_t i = 0; i < std::size(ranges); ++i) {
    const Range& r = ranges[i];
    const int v = static_cast<int>(i + 1);
    EXPECT_EQ(store.offRange[v] != 0, r.marked) << "vertex " << v;
    if (!r.marked) {
      EXPECT_EQ(store.screenX[v], r.column) << "vertex " << v;
      EXPECT_EQ(store.screenY[v], r.row) << "vertex " << v;
    }
  }
}

TEST_F(TransformTest, MarkLastsOneFrame) {
  load({{40000, 0, 0}, {5, 0, 5}});
  frame();
  EXPECT_NE(store.offRange[1], 0);
  EXPECT_EQ(store.offRange[2], 0);
  store.vertX[1] = 20;
  frame();
  EXPECT_EQ(store.offRange[1], 0);
  EXPECT_EQ(store.screenX[1], 180);
}

// The tuned transform (eight or four vertices to a register) against its plain twin, bit for bit,
// on random positions: on the screen, far past the 16-bit range, on ties of the rounding, infinite
// and NaN (a zoom through zero can make them), counts that leave a remainder of every size for
// either width, and old projections that must stay where a coordinate does not fit. Run with the
// AVX2 lanes and without them (where the processor has none, both runs take the SSE2 ones).
// The bits of a value, except that every NaN counts as one: when two NaNs meet in a sum, which one
// comes out depends on the order of the operands, and compilers swap those of a commutative
// addition, in the plain loop as in the lanes (a NaN goes on to mark its vertex off the screen or to
// a key compared only as a float, so its sign reaches no output).
std::uint32_t bitsOrNaN(float value) { return std::isnan(value) ? 0x7FC00000u : svtest::bitsOf(value); }

using TransformTwins = svtest::LanesTest;
SVTEST_EVERY_WIDTH(TransformTwins);

TEST_P(TransformTwins, TunedTransformGivesWhatThePlainOneGives) {
  svtest::HeadlessMachine host;
  sv::RenderState render = svtest::makeRender();
  sv::buildSineTable(host.machine, render);
  std::mt19937 random(31);
  std::uniform_real_distribution<float> near(-300.0f, 300.0f), far(-1e6f, 1e6f), angle(0.0f, 359.0f);
  std::uniform_int_distribution<int> kind(0, 9), old(-32768, 32767);
  const float special[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 32607.5f, -32928.5f, 32607.49f, 0.5f};
  for (int run = 0; run < 200; ++run) {
    const int count = 1 + run % 13 + (run % 5 == 0 ? 400 : 0);
    sv::MeshStore plain = svtest::makeStore(count, 0);
    for (int v = 1; v <= count; ++v) {
      for (float* coordinate : {&plain.vertX[v], &plain.vertY[v], &plain.vertZ[v]}) {
        const int k = kind(random);
        *coordinate = k == 0 ? special[random() % std::size(special)] : k == 1 ? far(random) : near(random);
      }
      plain.screenX[v] = static_cast<std::int16_t>(old(random));
      plain.screenY[v] = static_cast<std::int16_t>(old(random));
    }
    sv::MeshStore tuned = plain;
    sv::buildRotationMatrix(render, run % 3 == 0 ? 0 : angle(random), angle(random), angle(random));
    sv::transformVerticesPlain(plain, render, 160, 100);
    sv::transformVertices(tuned, render, 160, 100);
    for (int v = 0; v <= count; ++v) {
      ASSERT_EQ(bitsOrNaN(tuned.rotX[v]), bitsOrNaN(plain.rotX[v])) << v;
      ASSERT_EQ(bitsOrNaN(tuned.rotY[v]), bitsOrNaN(plain.rotY[v])) << v;
      ASSERT_EQ(bitsOrNaN(tuned.rotZ[v]), bitsOrNaN(plain.rotZ[v])) << v;
      ASSERT_EQ(tuned.screenX[v], plain.screenX[v]) << "vertex " << v << " of " << count;
      ASSERT_EQ(tuned.screenY[v], plain.screenY[v]) << "vertex " << v << " of " << count;
      ASSERT_EQ(tuned.offRange[v], plain.offRange[v]) << "vertex " << v << " of " << count;
    }
  }
}

}  // namespace
