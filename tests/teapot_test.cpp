// The shipped teapot.plg (read here with a parser of its own) and the tool that makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/teapot/make_teapot_options.h"
#include "tools/teapot/teapot_tessellation.h"

namespace {

using Vec = std::array<double, 3>;
using Tri = std::array<int, 3>;
constexpr int X = 0, Y = 1, Z = 2;

const std::string sourceDir = VIEWER_SOURCE_DIR;
const std::string shippedPlg = sourceDir + "/teapot.plg";
const std::string shippedPatches = sourceDir + "/tools/data/teapot-patches.txt";

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- a parser of the object file, independent of the tool ------------------------------------

struct Plg {
  std::string name;
  std::vector<Vec> points;
  std::vector<Tri> triangles;
};

std::vector<std::string_view> splitSpaces(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const auto space = line.find(' ', start);
    fields.push_back(line.substr(start, space - start));
    if (space == std::string_view::npos) return fields;
    start = space + 1;
  }
}

template <typename T>
T number(std::string_view field, int line) {
  T value{};
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || result.ec != std::errc{} || result.ptr != field.data() + field.size()) {
    throw std::runtime_error("line " + std::to_string(line) + ": \"" + std::string(field) + "\" is not a number");
  }
  return value;
}

// Every line, the last included, ends in CR LF; fields are separated by single spaces.
Plg parsePlg(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    if (end == std::string_view::npos) throw std::runtime_error("the last line does not end in CR LF");
    const std::string_view line = rest.substr(0, end);
    if (line.find_first_of("\r\n") != std::string_view::npos) {
      throw std::runtime_error("line " + std::to_string(lines.size() + 1) + " has a bare CR or LF");
    }
    lines.push_back(line);
    rest.remove_prefix(end + 2);
  }
  if (lines.empty()) throw std::runtime_error("empty file");

  Plg plg;
  const auto header = splitSpaces(lines[0]);
  if (header.size() != 3 || header[0].empty()) throw std::runtime_error("header is not \"name nPoints nPolys\"");
  plg.name = std::string(header[0]);
  const int nPoints = number<int>(header[1], 1), nPolys = number<int>(header[2], 1);
  if (nPoints < 1 || nPolys < 1) throw std::runtime_error("header counts must be positive");
  if (lines.size() != static_cast<std::size_t>(1 + nPoints + nPolys)) {
    throw std::runtime_error("header promises " + std::to_string(1 + nPoints + nPolys) + " lines, the file has " +
                             std::to_string(lines.size()));
  }
  for (int i = 0; i < nPoints; ++i) {
    const int line = 2 + i;
    const auto fields = splitSpaces(lines[1 + i]);
    if (fields.size() != 3) throw std::runtime_error("line " + std::to_string(line) + " is not \"x y z\"");
    plg.points.push_back(
        {number<double>(fields[0], line), number<double>(fields[1], line), number<double>(fields[2], line)});
  }
  for (int f = 0; f < nPolys; ++f) {
    const int line = 2 + nPoints + f;
    const auto fields = splitSpaces(lines[1 + nPoints + f]);
    if (fields.size() != 5 || fields[1] != "3")
      throw std::runtime_error("line " + std::to_string(line) + " is not \"colour 3 a b c\"");
    number<int>(fields[0], line);
    plg.triangles.push_back({number<int>(fields[2], line), number<int>(fields[3], line), number<int>(fields[4], line)});
  }
  return plg;
}

const Plg& shipped() {
  static const Plg plg = parsePlg(readWholeFile(shippedPlg));
  return plg;
}

// ---- geometry the viewer's way -----------------------------------------------------------------

// The viewer's face normal: (P1 - P2) x (P2 - P3).
Vec normalOf(const Plg& plg, const Tri& t) {
  const Vec& p1 = plg.points[t[0]];
  const Vec& p2 = plg.points[t[1]];
  const Vec& p3 = plg.points[t[2]];
  const Vec a{p1[X] - p2[X], p1[Y] - p2[Y], p1[Z] - p2[Z]};
  const Vec b{p2[X] - p3[X], p2[Y] - p3[Y], p2[Z] - p3[Z]};
  return {a[Y] * b[Z] - a[Z] * b[Y], a[Z] * b[X] - a[X] * b[Z], a[X] * b[Y] - a[Y] * b[X]};
}

Vec centroidOf(const Plg& plg, const Tri& t) {
  Vec c{0, 0, 0};
  for (const int v : t)
    for (int k = 0; k < 3; ++k) c[k] += plg.points[v][k] / 3;
  return c;
}

// Where a ray from the viewer (from y = -infinity, along +y) at screen position (x, z) meets each
// triangle: depth y and face, nearest first.
std::vector<std::pair<double, int>> rayHits(const Plg& plg, double x, double z) {
  std::vector<std::pair<double, int>> hits;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
    const Vec& a = plg.points[plg.triangles[f][0]];
    const Vec& b = plg.points[plg.triangles[f][1]];
    const Vec& c = plg.points[plg.triangles[f][2]];
    const double d = (b[X] - a[X]) * (c[Z] - a[Z]) - (c[X] - a[X]) * (b[Z] - a[Z]);
    if (d == 0) continue;  // edge-on to the viewer
    const double s = ((x - a[X]) * (c[Z] - a[Z]) - (c[X] - a[X]) * (z - a[Z])) / d;
    const double t = ((b[X] - a[X]) * (z - a[Z]) - (x - a[X]) * (b[Z] - a[Z])) / d;
    if (s >= 0 && t >= 0 && s + t <= 1)
      hits.emplace_back(a[Y] + s * (b[Y] - a[Y]) + t * (c[Y] - a[Y]), static_cast<int>(f));
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

std::map<std::pair<int, int>, int> directedEdgeUses(const Plg& plg) {
  std::map<std::pair<int, int>, int> uses;
  for (const Tri& t : plg.triangles)
    for (int k = 0; k < 3; ++k) ++uses[{t[k], t[(k + 1) % 3]}];
  return uses;
}

// Pieces whose triangles are joined through shared edges: within one, a consistent winding fixes the
// orientation of all by that of any; pieces that meet only at a point do not.
std::vector<std::vector<int>> edgeConnectedPieces(const Plg& plg) {
  std::vector<int> parent(plg.triangles.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::function<int(int)> root = [&](int f) { return parent[f] == f ? f : parent[f] = root(parent[f]); };
  std::map<std::pair<int, int>, int> firstFace;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
    const Tri& t = plg.triangles[f];
    for (int k = 0; k < 3; ++k) {
      const auto edge = std::minmax(t[k], t[(k + 1) % 3]);
      const auto [it, added] = firstFace.try_emplace(edge, static_cast<int>(f));
      if (!added) parent[root(static_cast<int>(f))] = root(it->second);
    }
  }
  std::map<int, std::vector<int>> byRoot;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f)
    byRoot[root(static_cast<int>(f))].push_back(static_cast<int>(f));
  std::vector<std::vector<int>> pieces;
  for (auto& [r, faces] : byRoot) pieces.push_back(std::move(faces));
  return pieces;
}

int topmostPoint(const Plg& plg) {
  return static_cast<int>(
      std::min_element(plg.points.begin(), plg.points.end(), [](const Vec& a, const Vec& b) { return a[Z] < b[Z]; }) -
      plg.points.begin());
}

// ---- the shipped file --------------------------------------------------------------------------

TEST(ShippedTeapot, HeaderCountsMatchTheLinesAndTheHandCount) {
  const Plg& plg = shipped();
  EXPECT_EQ(plg.name, "teapot");
  // 32 patches x 4 x 4 cells x 2 triangles, less one triangle per cell on the collapsed edge of the
  // 4 lid-top and 4 bottom patches: 1024 - 32.
  EXPECT_EQ(plg.triangles.size(), 992u);
  // Rim, body and bottom: 16 rings of 16 points and the bottom centre; lid: 8 rings of 16 and the knob
  // top; handle and spout: 9 rings of 8 each; the handle's lower end shares one point with the body.
  EXPECT_EQ(plg.points.size(), 257u + 129u + 72u + 72u - 1u);
}

TEST(ShippedTeapot, IsWhatTheToolMakesFromTheShippedPatches) {
  const std::string made = sv::formatPlg(sv::tessellateTeapot(sv::readTeapotPatches(shippedPatches), 4), "teapot");
  EXPECT_TRUE(made == readWholeFile(shippedPlg)) << "teapot.plg is stale: run make_teapot again";
}

TEST(ShippedTeapot, CornersNameThreeDifferentExistingPoints) {
  const Plg& plg = shipped();
  const int nPoints = static_cast<int>(plg.points.size());
  std::vector<bool> used(plg.points.size(), false);
  for (const Tri& t : plg.triangles) {
    for (const int v : t) {
      ASSERT_GE(v, 0);
      ASSERT_LT(v, nPoints);
      used[v] = true;
    }
    EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) << t[0] << " " << t[1] << " " << t[2];
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "points no triangle uses";
}

TEST(ShippedTeapot, NeighboursRunTheirSharedEdgeInOppositeDirections) {
  const auto uses = directedEdgeUses(shipped());
  int shared = 0;
  for (const auto& [edge, count] : uses) {
    EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " run the same way by " << count << " faces";
    if (uses.count({edge.second, edge.first}) != 0) ++shared;
  }
  // Nearly every edge is inside a surface; only the openings (rim, lid edge, spout mouth, the ends
  // of handle and spout) are single.
  EXPECT_GT(shared, static_cast<int>(uses.size()) * 9 / 10);
}

TEST(ShippedTeapot, StandsUprightWithTheNarrowKnobAboveTheWideBase) {
  const Plg& plg = shipped();
  double top = plg.points[0][Z], bottom = top;
  for (const Vec& p : plg.points) top = std::min(top, p[Z]), bottom = std::max(bottom, p[Z]);
  const double slab = (bottom - top) / 20;
  auto widthWithin = [&](double from, double to) {
    double lo = 1e9, hi = -1e9;
    for (const Vec& p : plg.points)
      if (p[Z] >= from && p[Z] <= to) lo = std::min(lo, p[X]), hi = std::max(hi, p[X]);
    return hi - lo;
  };
  // Screen rows grow downwards: the top twentieth of the picture is the knob, the bottom the base.
  EXPECT_LT(widthWithin(top, top + slab), widthWithin(bottom - slab, bottom) / 2);

  // The knob's tip stands straight over the centre of the base.
  const Vec& tip = plg.points[topmostPoint(plg)];
  const Vec& foot =
      *std::max_element(plg.points.begin(), plg.points.end(), [](const Vec& a, const Vec& b) { return a[Z] < b[Z]; });
  EXPECT_NEAR(tip[X], foot[X], 1e-9);
  EXPECT_NEAR(tip[Y], foot[Y], 1e-9);
}

TEST(ShippedTeapot, SpoutIsOnTheRight) {
  const Plg& plg = shipped();
  const auto byX = [](const Vec& a, const Vec& b) { return a[X] < b[X]; };
  const Vec& right = *std::max_element(plg.points.begin(), plg.points.end(), byX);
  const Vec& left = *std::min_element(plg.points.begin(), plg.points.end(), byX);
  // The spout's lip is as high as the rim, above the middle; the handle's outer bend is lower.
  EXPECT_LT(right[Z], 0.0);
  EXPECT_LT(right[Z], left[Z]);

  // Far from the axis the only opening in the surface is the spout's mouth.
  const auto uses = directedEdgeUses(plg);
  int mouthRight = 0, mouthLeft = 0;
  for (const auto& [edge, count] : uses) {
    if (uses.count({edge.second, edge.first}) != 0) continue;
    for (const int v : {edge.first, edge.second}) {
      if (plg.points[v][X] > 0.75 * right[X]) ++mouthRight;
      if (plg.points[v][X] < 0.75 * left[X]) ++mouthLeft;
    }
  }
  EXPECT_GT(mouthRight, 0);
  EXPECT_EQ(mouthLeft, 0);
}

TEST(ShippedTeapot, TheFrontOfTheBodyPassesTheBackFaceTestAndItsBackFails) {
  const Plg& plg = shipped();
  const double axisX = plg.points[topmostPoint(plg)][X];
  const auto hits = rayHits(plg, axisX, 0.0);
  ASSERT_GE(hits.size(), 2u);
  // The ray may run along an edge: every face at the nearest (farthest) depth counts.
  for (const auto& [depth, face] : hits) {
    if (depth <= hits.front().first + 1e-9) {
      EXPECT_GT(normalOf(plg, plg.triangles[face])[Y], 0.0) << "front face " << face;
    }
    if (depth >= hits.back().first - 1e-9) {
      EXPECT_LT(normalOf(plg, plg.triangles[face])[Y], 0.0) << "back face " << face;
    }
  }
  EXPECT_LT(hits.front().first, 0.0);
  EXPECT_GT(hits.back().first, 0.0);
}

TEST(ShippedTeapot, EveryFaceTheViewerSeesFirstIsDrawnAndEveryHindmostOneIsCulled) {
  const Plg& plg = shipped();
  int seenFirst = 0;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
    const Vec c = centroidOf(plg, plg.triangles[f]);
    const auto hits = rayHits(plg, c[X], c[Z]);
    ASSERT_FALSE(hits.empty());
    const double ny = normalOf(plg, plg.triangles[f])[Y];
    if (hits.front().second == static_cast<int>(f)) {
      ++seenFirst;
      EXPECT_GE(ny, 0.0) << "face " << f << " is in front but would be culled";
    }
    if (hits.back().second == static_cast<int>(f)) {
      EXPECT_LE(ny, 0.0) << "face " << f << " is at the back but drawn";
    }
  }
  EXPECT_GT(seenFirst, static_cast<int>(plg.triangles.size()) / 4);
}

TEST(ShippedTeapot, EachPieceFacesItsFrontmostTriangleAwayFromTheViewer) {
  const Plg& plg = shipped();
  const auto pieces = edgeConnectedPieces(plg);
  // Body with rim and bottom, lid, handle, spout.
  EXPECT_EQ(pieces.size(), 4u);
  for (const auto& piece : pieces) {
    const int front = *std::min_element(piece.begin(), piece.end(), [&](int a, int b) {
      return centroidOf(plg, plg.triangles[a])[Y] < centroidOf(plg, plg.triangles[b])[Y];
    });
    EXPECT_GT(normalOf(plg, plg.triangles[front])[Y], 0.0) << "piece of " << piece.size() << " faces";
  }
}

// ---- the tool on the shipped patches -----------------------------------------------------------

class TeapotSteps : public ::testing::TestWithParam<int> {};

// By the ring count of ShippedTeapot, for n steps: 4n rings of 4n points + 1 on the body, 2n rings of
// 4n + 1 on the lid, 2n+1 rings of 2n on handle and spout each, less the shared handle point:
// 32n^2 + 4n + 1 points; 64n^2 triangles less n on each of the 8 collapsed patch edges.
TEST_P(TeapotSteps, CountsFollowTheRingCount) {
  const int n = GetParam();
  const sv::PlgMesh mesh = sv::tessellateTeapot(sv::readTeapotPatches(shippedPatches), n);
  EXPECT_EQ(mesh.points.size(), static_cast<std::size_t>(32 * n * n + 4 * n + 1));
  EXPECT_EQ(mesh.triangles.size(), static_cast<std::size_t>(64 * n * n - 8 * n));
}

INSTANTIATE_TEST_SUITE_P(Tool, TeapotSteps, ::testing::Values(1, 2, 3, 4, 7, 22));

TEST(TeapotTool, StepsStopWhereTheFacesWouldPass32767) {
  const sv::TeapotPatches data = sv::readTeapotPatches(shippedPatches);
  // 64 x 22^2 - 8 x 22 = 30800 fits; 64 x 23^2 - 8 x 23 = 33672 does not.
  EXPECT_EQ(sv::largestSteps(data), 22);
  EXPECT_NO_THROW(sv::checkSteps(data, 22));
  try {
    sv::checkSteps(data, 23);
    ADD_FAILURE() << "23 steps accepted";
  } catch (const sv::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("at most 22 steps"), std::string::npos) << e.what();
  }
  EXPECT_THROW(sv::checkSteps(data, 0), sv::UsageError);
  EXPECT_THROW(sv::tessellateTeapot(data, 23), std::length_error);
  EXPECT_THROW(sv::tessellateTeapot(data, 0), std::invalid_argument);
}

// ---- the tool on hand-made patches -------------------------------------------------------------

// A patch from 16 control points given row by row (row = u).
sv::TeapotPatches onePatch(const std::array<Vec, 16>& controls) {
  sv::TeapotPatches data;
  std::array<int, 16> numbers{};
  for (int k = 0; k < 16; ++k) {
    numbers[k] = k;
    data.points.push_back(controls[k]);
  }
  data.patches.push_back(numbers);
  return data;
}

// The plane Y = 1 + X/2 in Newell's axes, corners (u, v): (0,0) (0,1,0), (0,1) (6,4,0), (1,0) (0,1,3),
// (1,1) (6,4,3). The inner control points are wild: with one step only the corners may count.
sv::TeapotPatches flatPatch() {
  std::array<Vec, 16> c;
  c.fill(Vec{100, -50, 7});
  c[0] = {0, 1, 0};
  c[3] = {6, 4, 0};
  c[12] = {0, 1, 3};
  c[15] = {6, 4, 3};
  return onePatch(c);
}

TEST(TeapotTool, OneStepOnAFlatPatchGivesTheHandWorkedMesh) {
  const sv::PlgMesh mesh = sv::tessellateTeapot(flatPatch(), 1);
  // (X, -Y, -Z): (0,-1,0) (6,-4,0) (0,-1,-3) (6,-4,-3); box centre (3, -2.5, -1.5). Triangles
  // (u0v0, u1v0, u1v1) and (u0v0, u1v1, u0v1); points numbered as the triangles first name them.
  const std::vector<Vec> points{{-3, 1.5, 1.5}, {-3, 1.5, -1.5}, {3, -1.5, -1.5}, {3, -1.5, 1.5}};
  const std::vector<Tri> triangles{{0, 1, 2}, {0, 2, 3}};
  EXPECT_EQ(mesh.points, points);
  EXPECT_EQ(mesh.triangles, triangles);
  EXPECT_EQ(sv::formatPlg(mesh, "flat"),
            "flat 4 2\r\n"
            "-3 1.5 1.5\r\n"
            "-3 1.5 -1.5\r\n"
            "3 -1.5 -1.5\r\n"
            "3 -1.5 1.5\r\n"
            "15 3 0 1 2\r\n"
            "15 3 0 2 3\r\n");

  // dS/du x dS/dv = (0,0,3) x (6,3,0) = (-9, 18, 0); turned to the viewer's axes (-9, -18, 0), and
  // that is what the viewer's rule gives the first face: (P1 - P2) x (P2 - P3) = (0,0,3) x (-6,3,0).
  const Plg plg = parsePlg(sv::formatPlg(mesh, "flat"));
  EXPECT_EQ(normalOf(plg, plg.triangles[0]), (Vec{-9, -18, 0}));
}

// A fan: the whole u = 0 edge is one point. Control point (r, c) = (r(2c - 3), 2r, r), so that
// S(u, v) = (9u(2v - 1), 6u, 3u), exact at u, v in {0, 1/2, 1}.
sv::TeapotPatches fanPatch() {
  std::array<Vec, 16> c;
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) c[4 * r + col] = {static_cast<double>(r * (2 * col - 3)), 2.0 * r, 1.0 * r};
  return onePatch(c);
}

struct FanCase {
  int steps;
  std::vector<Vec> points;
  std::vector<Tri> triangles;
};
void PrintTo(const FanCase& c, std::ostream* os) { *os << c.steps << " steps"; }

class FanPatch : public ::testing::TestWithParam<FanCase> {};

TEST_P(FanPatch, CollapsedEdgeMergesItsPointsAndDropsItsTriangles) {
  const FanCase& c = GetParam();
  const sv::PlgMesh mesh = sv::tessellateTeapot(fanPatch(), c.steps);
  EXPECT_EQ(mesh.points, c.points);
  EXPECT_EQ(mesh.triangles, c.triangles);
}

// Worked by hand: in viewer axes S = (9u(2v - 1), -6u, -3u), box centre (0, -3, -1.5).
INSTANTIATE_TEST_SUITE_P(
    Tool, FanPatch,
    ::testing::Values(
        // Cell (0,0): (apex, u1v0, u1v1) kept, (apex, u1v1, apex) dropped.
        FanCase{1, {{0, 3, 1.5}, {-9, -3, -1.5}, {9, -3, -1.5}}, {{0, 1, 2}}},
        // Row u = 1/2: (-4.5, 0, 0) (0, 0, 0) (4.5, 0, 0); row u = 1: (-9, -3, -1.5) (0, -3, -1.5)
        // (9, -3, -1.5). The two cells on the apex keep one triangle each.
        FanCase{2,
                {{0, 3, 1.5}, {-4.5, 0, 0}, {0, 0, 0}, {4.5, 0, 0}, {-9, -3, -1.5}, {0, -3, -1.5}, {9, -3, -1.5}},
                {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}, {2, 5, 6}, {2, 6, 3}}}));

struct MergeCase {
  double shift;
  std::size_t points;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << "shift " << c.shift; }

class MergeRounding : public ::testing::TestWithParam<MergeCase> {};

// Two copies of the flat patch, the second with its (0,0) corner moved along X.
TEST_P(MergeRounding, PointsAreOneWhenTheyAgreeToFiveDecimals) {
  sv::TeapotPatches data = flatPatch();
  const sv::TeapotPatches copy = flatPatch();
  std::array<int, 16> numbers{};
  for (int k = 0; k < 16; ++k) {
    numbers[k] = 16 + k;
    data.points.push_back(copy.points[k]);
  }
  data.points[16][X] += GetParam().shift;
  data.patches.push_back(numbers);
  const sv::PlgMesh mesh = sv::tessellateTeapot(data, 1);
  EXPECT_EQ(mesh.points.size(), GetParam().points);
  EXPECT_EQ(mesh.triangles.size(), 4u);  // a repeated face is no collapsed one
}

INSTANTIATE_TEST_SUITE_P(Tool, MergeRounding,
                         ::testing::Values(MergeCase{0.0, 4}, MergeCase{0.000004, 4}, MergeCase{-0.000004, 4},
                                           MergeCase{0.000006, 5}, MergeCase{-0.000006, 5}, MergeCase{0.001, 5}));

TEST(TeapotTool, RefusesPatchesThatNameMissingPointsAndAnUnnamableObject) {
  sv::TeapotPatches data = flatPatch();
  data.patches[0][5] = 16;
  EXPECT_THROW(sv::tessellateTeapot(data, 1), std::invalid_argument);

  sv::PlgMesh mesh = sv::tessellateTeapot(flatPatch(), 1);
  EXPECT_THROW(sv::formatPlg(mesh, "two words"), std::invalid_argument);
  EXPECT_THROW(sv::formatPlg(mesh, ""), std::invalid_argument);
  mesh.triangles[1][2] = 4;
  EXPECT_THROW(sv::formatPlg(mesh, "flat"), std::invalid_argument);
}

struct NumberCase {
  double value;
  const char* text;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class PlgNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PlgNumber, IsSixDecimalsTrimmed) { EXPECT_EQ(sv::formatPlgNumber(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Tool, PlgNumber,
                         ::testing::Values(NumberCase{0.0, "0"}, NumberCase{-0.0, "0"}, NumberCase{-0.0000004, "0"},
                                           NumberCase{2.0, "2"}, NumberCase{-1.5, "-1.5"}, NumberCase{0.125, "0.125"},
                                           NumberCase{3.214065, "3.214065"}, NumberCase{-0.000005, "-0.000005"},
                                           NumberCase{1.0000004, "1"}, NumberCase{12.3456789, "12.345679"}));

// ---- reading patch data ------------------------------------------------------------------------

// One patch over 16 points, the points (k, 0, -k) for k = 1..16, with comments, a blank line and CR LF.
std::string validPatchText() {
  std::string text = "# a comment\r\n1\r\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\r\n\r\n16\r\n";
  for (int k = 1; k <= 16; ++k) text += std::to_string(k) + ".0, 0, -" + std::to_string(k) + "\r\n";
  return text;
}

TEST(PatchFile, ReadsCountsFromOneAndSkipsCommentsAndBlankLines) {
  std::istringstream in(validPatchText());
  const sv::TeapotPatches data = sv::parseTeapotPatches(in, "good.txt");
  ASSERT_EQ(data.patches.size(), 1u);
  ASSERT_EQ(data.points.size(), 16u);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(data.patches[0][k], k);
    EXPECT_EQ(data.points[k], (Vec{k + 1.0, 0.0, -(k + 1.0)}));
  }
}

struct BadPatchCase {
  const char* what;
  std::string text;
  const char* message;  // a part of the error that must be there
};
void PrintTo(const BadPatchCase& c, std::ostream* os) { *os << c.what; }

class BadPatchFile : public ::testing::TestWithParam<BadPatchCase> {};

TEST_P(BadPatchFile, IsRefusedNamingTheFileAndLine) {
  std::istringstream in(GetParam().text);
  try {
    sv::parseTeapotPatches(in, "bad.txt");
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

// In validPatchText the patch count is on line 2, the patch on line 3, the point count on line 5 and
// the points on lines 6 to 21.
INSTANTIATE_TEST_SUITE_P(
    Tool, BadPatchFile,
    ::testing::Values(
        BadPatchCase{"count not a number", replaced(validPatchText(), "\r\n1\r\n", "\r\none\r\n"), "bad.txt, line 2"},
        BadPatchCase{"no patch", replaced(validPatchText(), "\r\n1\r\n", "\r\n0\r\n"), "bad.txt, line 2"},
        BadPatchCase{"15 numbers", replaced(validPatchText(), ",16\r\n", "\r\n"), "bad.txt, line 3: a patch names 16"},
        BadPatchCase{"not a number", replaced(validPatchText(), ",7,", ",x,"), "bad.txt, line 3"},
        BadPatchCase{"number 0", replaced(validPatchText(), "\r\n1,2,", "\r\n0,2,"),
                     "bad.txt, line 3: control-point number 0"},
        BadPatchCase{"number past the points", replaced(validPatchText(), ",16\r\n", ",17\r\n"),
                     "bad.txt, line 3: control-point number 17"},
        BadPatchCase{"ends early", "1\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n",
                     "bad.txt: ends after line 2, expected the point count"},
        BadPatchCase{"too few points", replaced(validPatchText(), "16.0, 0, -16\r\n", ""),
                     "bad.txt: ends after line 20, expected a point line"},
        BadPatchCase{"two coordinates", replaced(validPatchText(), "3.0, 0, -3", "3.0, 0"),
                     "bad.txt, line 8: a point is"},
        BadPatchCase{"coordinate not a number", replaced(validPatchText(), "3.0, 0, -3", "3.0, zero, -3"),
                     "bad.txt, line 8: coordinate 2"},
        BadPatchCase{"infinite coordinate", replaced(validPatchText(), "3.0, 0, -3", "inf, 0, -3"),
                     "bad.txt, line 8: coordinate 1"},
        BadPatchCase{"text after the points", validPatchText() + "1,2,3\r\n", "bad.txt, line 22: unexpected text"}),
    [](const ::testing::TestParamInfo<BadPatchCase>& param) {
      std::string name = param.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(PatchFile, MissingFileIsNamed) {
  try {
    sv::readTeapotPatches(sourceDir + "/tools/data/no-such-file.txt");
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-file.txt"), std::string::npos) << e.what();
  }
}

// ---- the command line --------------------------------------------------------------------------

struct ArgsCase {
  std::vector<std::string> args;
  std::optional<sv::MakeTeapotOptions> expected;  // none: a usage error
};
void PrintTo(const ArgsCase& c, std::ostream* os) {
  for (const auto& arg : c.args) *os << "\"" << arg << "\" ";
}

class MakeTeapotArgs : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(MakeTeapotArgs, AreReadOrRefused) {
  const ArgsCase& c = GetParam();
  if (!c.expected) {
    EXPECT_THROW(sv::parseMakeTeapotArguments(c.args), sv::UsageError);
    return;
  }
  const sv::MakeTeapotOptions o = sv::parseMakeTeapotArguments(c.args);
  EXPECT_EQ(o.steps, c.expected->steps);
  EXPECT_EQ(o.patchesPath, c.expected->patchesPath);
  EXPECT_EQ(o.outPath, c.expected->outPath);
  EXPECT_EQ(o.help, c.expected->help);
}

sv::MakeTeapotOptions options(int steps, std::string patches, std::string out, bool help = false) {
  sv::MakeTeapotOptions o;
  o.steps = steps;
  o.patchesPath = std::move(patches);
  o.outPath = std::move(out);
  o.help = help;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Tool, MakeTeapotArgs,
    ::testing::Values(ArgsCase{{}, options(4, "", "teapot.plg")},
                      ArgsCase{{"--steps", "7", "--out", "t.plg", "--patches", "p.txt"}, options(7, "p.txt", "t.plg")},
                      ArgsCase{{"--help"}, options(4, "", "teapot.plg", true)},
                      ArgsCase{{"--steps", "0"}, std::nullopt}, ArgsCase{{"--steps", "-3"}, std::nullopt},
                      ArgsCase{{"--steps", "4x"}, std::nullopt}, ArgsCase{{"--steps", "99999999999"}, std::nullopt},
                      ArgsCase{{"--steps"}, std::nullopt}, ArgsCase{{"--out", ""}, std::nullopt},
                      ArgsCase{{"--steps", "2", "--steps", "3"}, std::nullopt}, ArgsCase{{"--size", "3"}, std::nullopt},
                      ArgsCase{{"teapot.plg"}, std::nullopt}));

}  // namespace
