// Mesh preparation: centring on the bounding box, the size reference from the raw maxima, the
// scale to 30, and the unit face normals with their sign.
#include "mesh/mesh_preparation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/machine_fixtures.h"

namespace {

using svtest::TestMachine;

struct Point {
  float x, y, z;
};

sv::MeshStore storeWith(const std::vector<Point>& points, int faces = 0) {
  sv::MeshStore store;
  store.objectFileName = "object.plg";
  sv::allocateMeshStore(store, static_cast<float>(points.size()), static_cast<float>(faces));
  for (std::size_t i = 0; i < points.size(); ++i) {
    store.vertX[i + 1] = points[i].x;
    store.vertY[i + 1] = points[i].y;
    store.vertZ[i + 1] = points[i].z;
  }
  return store;
}

std::vector<Point> boxCorners(Point low, Point high) {
  std::vector<Point> corners;
  for (int i = 0; i < 8; ++i) {
    corners.push_back({(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z});
  }
  return corners;
}

TEST(CentreAndNormaliseTest, HandWorkedObjects) {
  struct Case {
    const char* what;
    std::vector<Point> in, out;
  };
  const std::vector<Case> cases = {
      // Centre 0, m = 1, s = 30.
      {"cube", boxCorners({-1, -1, -1}, {1, 1, 1}), boxCorners({-30, -30, -30}, {30, 30, 30})},
      // Centre (15, 2, 1); m = 20 (the raw maximum, not the half-extent 5), s = 1.5.
      {"offset box", boxCorners({10, 0, 0}, {20, 4, 2}), boxCorners({-7.5f, -3, -1.5f}, {7.5f, 3, 1.5f})},
      // Maxima (-2, -1, -1): m = -1, s = -30; centre (-3, -2, -1.5). Every coordinate changes sign.
      {"negative only", boxCorners({-4, -3, -2}, {-2, -1, -1}), boxCorners({30, 30, 15}, {-30, -30, -15})},
      // Maxima (0, -2, -3): m = 0, so s = 1 and the object is only centred on (-1, -3, -4.5).
      {"zero maximum", boxCorners({-2, -4, -6}, {0, -2, -3}), boxCorners({-1, -1, -1.5f}, {1, 1, 1.5f})},
      // Maxima (1, 2, 1): m = 2, s = 15, centre (-49.5, 1, 0.5): neither the extent nor the largest |x|.
      {"far minimum", {{-100, 0, 0}, {1, 2, 1}}, {{-757.5f, -15, -7.5f}, {757.5f, 15, 7.5f}}},
      // m from each axis in turn: the largest maximum wins (m = 5 each time, s = 6).
      {"m from x", {{5, 3, 1}, {-5, -3, -1}}, {{30, 18, 6}, {-30, -18, -6}}},
      {"m from y", {{3, 5, 1}, {-3, -5, -1}}, {{18, 30, 6}, {-18, -30, -6}}},
      {"m from z", {{1, 3, 5}, {-1, -3, -5}}, {{6, 18, 30}, {-6, -18, -30}}},
      {"equal maxima", {{2, 2, 2}, {0, 0, 0}}, {{15, 15, 15}, {-15, -15, -15}}},
      // One vertex: centre on itself, whatever s is.
      {"one vertex", {{5, -7, 2}}, {{0, 0, 0}}},
      {"one vertex at the origin", {{0, 0, 0}}, {{0, 0, 0}}},
      {"one negative vertex", {{-5, -7, -2}}, {{0, 0, 0}}},
      // A vertex inside the box is moved and scaled like the corners: (0.5 - 0) * 30.
      {"inner vertex", {{-1, -1, -1}, {1, 1, 1}, {0.5f, 0, -0.25f}}, {{-30, -30, -30}, {30, 30, 30}, {15, 0, -7.5f}}},
      // maxX = 2^24, minX = -1: cX = 8388607.5, s = 30 / 2^24. (-1 - cX) * s formed in double is
      // -8388608.5 * 30 / 2^24 = -15.00000089..., stored -(15 + 2^-20); rounding the difference to
      // single first would give exactly -15.
      {"difference kept in double",
       {{-1, 0, 0}, {16777216, 0, 0}},
       {{-15.00000095367431640625f, 0, 0}, {15.00000095367431640625f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine t;
    sv::MeshStore store = storeWith(c.in);
    sv::centreAndNormalise(t.machine, store);
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      const int v = static_cast<int>(i) + 1;
      EXPECT_EQ(store.vertX[v], c.out[i].x) << "vertex " << v;
      EXPECT_EQ(store.vertY[v], c.out[i].y) << "vertex " << v;
      EXPECT_EQ(store.vertZ[v], c.out[i].z) << "vertex " << v;
    }
    EXPECT_EQ(store.vertX[0], 0.0f);
    EXPECT_EQ(t.machine.textRow(1).substr(0, 38), "centering and normaling the object... ");
    EXPECT_EQ(t.machine.cursorRow(), 2);
  }
}

TEST(CentreAndNormaliseTest, ATinySizeReferenceIsAnOverflow) {
  for (const float tiny : {1e-39f, -1e-39f, 1e-45f}) {
    TestMachine t;
    sv::MeshStore store = storeWith({{tiny, tiny, tiny}, {-1, -1, -1}});
    try {
      sv::centreAndNormalise(t.machine, store);
      FAIL() << "scale factor 30 / " << tiny << " was stored";
    } catch (const sv::PlatformError& error) {
      EXPECT_EQ(error.kind(), sv::ErrorKind::overflow) << tiny;
      EXPECT_NE(std::string(error.what()).find("Overflow"), std::string::npos);
    }
  }
}

struct Normal {
  float x, y, z;
};

Normal normalOf(const std::vector<Point>& corners, std::vector<int> order = {1, 2, 3}) {
  TestMachine t;
  sv::MeshStore store = storeWith(corners, 1);
  for (int k = 1; k <= 3; ++k) store.corner(1, k) = static_cast<std::int16_t>(order[k - 1]);
  sv::computeFaceNormals(t.machine, store);
  EXPECT_EQ(t.machine.textRow(1).substr(0, 21), "computing normals... ");
  return {store.normal(1, 1), store.normal(1, 2), store.normal(1, 3)};
}

TEST(FaceNormalTest, UnitNormalsByTheRightHandRule) {
  struct Case {
    const char* what;
    std::vector<Point> corners;
    Normal expected;
  };
  const std::vector<Case> cases = {
      {"x then y", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"y then x", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"y then z", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0}},
      {"z then x", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 0}},
      // Edge lengths 3 and 4: N = (0, 0, 12) before it is divided by its length.
      {"scaled", {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {0, 0, 1}},
      {"away from the origin", {{10, 10, 10}, {10, 12, 10}, {10, 10, 15}}, {1, 0, 0}},
      // N = (0, -1, 1), L = single(sqrt 2) = 1.41421353816986083984375; 1 / L = 0.70710679664...,
      // stored 0.707106769084930419921875.
      {"diagonal", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {0, -0.707106769084930419921875f, 0.707106769084930419921875f}},
      // a = P1 - P2 = (16777217, 0, 1) only in double; b = (0, -3, 0). N = (3, 0, -50331651), stored
      // (3, 0, -50331652); L = 50331652; 3 / L = 2^-24 - 2^-48 after rounding. With a rounded to
      // single first, a.x = 16777216 and the x component would be exactly 2^-24.
      {"edges kept in double", {{16777218, 0, 1}, {1, 0, 0}, {1, 3, 0}}, {5.9604641222676946e-08f, 0, -1}},
      // Zero area: the normal stays the zero vector.
      {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
      {"all at one point", {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Normal n = normalOf(c.corners);
    EXPECT_EQ(n.x, c.expected.x);
    EXPECT_EQ(n.y, c.expected.y);
    EXPECT_EQ(n.z, c.expected.z);
  }
}

TEST(FaceNormalTest, AFaceNamingAVertexTwiceHasNoNormal) {
  const std::vector<Point> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const std::vector<int>& order : {std::vector<int>{1, 1, 2}, {1, 2, 2}, {3, 1, 3}, {2, 2, 2}}) {
    const Normal n = normalOf(corners, order);
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
  }
  // The same three vertices in their two orders.
  const Normal up = normalOf(corners, {1, 2, 3});
  const Normal down = normalOf(corners, {1, 3, 2});
  EXPECT_EQ(up.z, 1.0f);
  EXPECT_EQ(down.z, -1.0f);
}

// After centring, the cube's faces as the start-up gives them point outward along the axes.
TEST(FaceNormalTest, ThePreparedCubesFacesPointOutward) {
  TestMachine t;
  sv::MeshStore store = storeWith(boxCorners({-1, -1, -1}, {1, 1, 1}), 2);
  // Vertices 1, 3, 4 are (-1,-1,-1), (-1,1,-1), (1,1,-1); 5, 6, 8 are (-1,-1,1), (1,-1,1), (1,1,1).
  store.corner(1, 1) = 1;
  store.corner(1, 2) = 3;
  store.corner(1, 3) = 4;  // (-30,-30,-30), (-30,30,-30), (30,30,-30): y then x, normal -z
  store.corner(2, 1) = 5;
  store.corner(2, 2) = 6;
  store.corner(2, 3) = 8;  // (-30,-30,30), (30,-30,30), (30,30,30): x then y, normal +z
  sv::centreAndNormalise(t.machine, store);
  sv::computeFaceNormals(t.machine, store);
  EXPECT_EQ(store.normal(1, 1), 0.0f);
  EXPECT_EQ(store.normal(1, 2), 0.0f);
  EXPECT_EQ(store.normal(1, 3), -1.0f);
  EXPECT_EQ(store.normal(2, 1), 0.0f);
  EXPECT_EQ(store.normal(2, 2), 0.0f);
  EXPECT_EQ(store.normal(2, 3), 1.0f);
}

}  // namespace
