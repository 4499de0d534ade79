// Which way each part of a model faces, on shapes made here whose outside is known from their
// geometry: a bowl, a box without a lid, a fin on a box, a sheet, a bowl hidden in a closed box.
#include "tools/plgconvert/orient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/plgconvert/convert.h"
#include "tools/plgconvert/plg_check.h"
#include "tools/plgconvert/visibility.h"

namespace {

using namespace sv::plgconvert;

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The right-hand normal of the corners as they run: the side the face shows.
Vec normalOf(const TriangleMesh& mesh, const Triangle& t) {
  return cross(sub(mesh.points[t[1]], mesh.points[t[0]]), sub(mesh.points[t[2]], mesh.points[t[0]]));
}

Vec centroidOf(const TriangleMesh& mesh, const Triangle& t) {
  Vec c{0, 0, 0};
  for (const std::uint32_t v : t)
    for (int k = 0; k < 3; ++k) c[k] += mesh.points[v][k] / 3;
  return c;
}

// Faces from first on whose normal points away from the point inside.
int facingAwayFrom(const TriangleMesh& mesh, const Vec& inside, std::size_t first = 0,
                   std::size_t last = static_cast<std::size_t>(-1)) {
  int away = 0;
  for (std::size_t f = first; f < std::min(last, mesh.triangles.size()); ++f) {
    const Triangle& t = mesh.triangles[f];
    away += dot(normalOf(mesh, t), sub(centroidOf(mesh, t), inside)) > 0;
  }
  return away;
}

void addQuad(TriangleMesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  mesh.triangles.push_back({a, b, c});
  mesh.triangles.push_back({a, c, d});
}

// The half of a unit sphere below y = 0, open at the top; its faces' normals point to the centre.
TriangleMesh bowlWoundInwards(const Vec& centre = {0, 0, 0}, double radius = 1) {
  TriangleMesh mesh;
  const int rings = 12, around = 24;
  mesh.points.push_back({centre[0], centre[1] - radius, centre[2]});  // the bottom
  for (int r = 1; r <= rings; ++r) {
    const double polar = M_PI / 2 * r / rings;
    for (int a = 0; a < around; ++a) {
      const double azimuth = 2 * M_PI * a / around;
      mesh.points.push_back({centre[0] + radius * std::sin(polar) * std::cos(azimuth),
                             centre[1] - radius * std::cos(polar),
                             centre[2] + radius * std::sin(polar) * std::sin(azimuth)});
    }
  }
  const auto at = [&](int r, int a) { return static_cast<std::uint32_t>(1 + (r - 1) * around + (a % around)); };
  for (int a = 0; a < around; ++a) mesh.triangles.push_back({0, at(1, a + 1), at(1, a)});
  for (int r = 1; r < rings; ++r) {
    for (int a = 0; a < around; ++a) addQuad(mesh, at(r, a), at(r, a + 1), at(r + 1, a + 1), at(r + 1, a));
  }
  // Which way these run is worked out here rather than trusted: every normal must point inwards.
  EXPECT_EQ(facingAwayFrom(mesh, centre), 0);
  return mesh;
}

// The unit cube from the origin without its top (y = 1), its normals pointing into it.
TriangleMesh boxWithoutLidWoundInwards() {
  TriangleMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  addQuad(mesh, 0, 3, 2, 1);  // bottom
  addQuad(mesh, 0, 1, 5, 4);  // z = 0
  addQuad(mesh, 1, 2, 6, 5);  // x = 1
  addQuad(mesh, 2, 3, 7, 6);  // z = 1
  addQuad(mesh, 3, 0, 4, 7);  // x = 0
  EXPECT_EQ(facingAwayFrom(mesh, {0.5, 0.5, 0.5}), 0);
  return mesh;
}

// A flat square sheet of n x n quads through the origin, across the unit vectors u and v.
TriangleMesh sheet(const Vec& u, const Vec& v, int n = 6) {
  TriangleMesh mesh;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double s = static_cast<double>(i) / n - 0.5, t = static_cast<double>(j) / n - 0.5;
      mesh.points.push_back({s * u[0] + t * v[0], s * u[1] + t * v[1], s * u[2] + t * v[2]});
    }
  }
  const auto at = [&](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) addQuad(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
  return mesh;
}

TriangleMesh reversed(TriangleMesh mesh) {
  flipFaces(mesh.triangles);
  return mesh;
}

// One mesh appended to another, its corners renumbered.
void append(TriangleMesh& to, const TriangleMesh& from) {
  const auto offset = static_cast<std::uint32_t>(to.points.size());
  to.points.insert(to.points.end(), from.points.begin(), from.points.end());
  for (Triangle t : from.triangles) {
    for (std::uint32_t& v : t) v += offset;
    to.triangles.push_back(t);
  }
}

// Open parts with an outside come out facing it, however the source winds them: wound inwards,
// outwards, or half of each (the winding then agrees across every edge first).
TEST(Orient, AnOpenPartFacesTheSideSeenFromOutside) {
  const struct {
    const char* name;
    TriangleMesh inwards;
    Vec inside;
  } shapes[] = {
      {"bowl", bowlWoundInwards(), {0, 0, 0}},
      {"box without a lid", boxWithoutLidWoundInwards(), {0.5, 0.5, 0.5}},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const int faces = static_cast<int>(shape.inwards.triangles.size());
    TriangleMesh half = shape.inwards;
    for (std::size_t f = 0; f < half.triangles.size(); f += 2) std::swap(half.triangles[f][1], half.triangles[f][2]);
    for (const TriangleMesh& source : {shape.inwards, reversed(shape.inwards), half}) {
      TriangleMesh mesh = source;
      const OrientResult result = orientParts(mesh);
      EXPECT_EQ(result.parts, 1u);
      EXPECT_EQ(result.closedParts, 0u);
      EXPECT_EQ(result.seenParts, 1u);
      EXPECT_EQ(facingAwayFrom(mesh, shape.inside), faces);
    }
  }
}

// A sheet has no outside: each side is seen as much, and it keeps its winding, either way round,
// whatever its slant. So does a bowl that nothing outside can see, in a closed box that does face
// outwards by the volume it encloses.
TEST(Orient, ASheetOrAHiddenPartKeepsTheSourcesWinding) {
  const Vec u = {0.6, 0.8, 0}, v = {-0.48, 0.36, 0.8};  // unit and square to each other
  for (const TriangleMesh& source : {sheet(u, v), reversed(sheet(u, v)), sheet({1, 0, 0}, {0, 0, 1})}) {
    TriangleMesh mesh = source;
    const OrientResult result = orientParts(mesh);
    EXPECT_EQ(result.sourceParts, 1u);
    EXPECT_EQ(mesh.triangles, source.triangles);

    const std::vector<SidesSeen> seen = sidesSeen(source, std::vector<std::size_t>(source.triangles.size(), 0), 1);
    const double front = static_cast<double>(seen[0].front), back = static_cast<double>(seen[0].back);
    EXPECT_GT(front, 1000.0);
    EXPECT_NEAR(front / back, 1.0, 0.01);
  }

  TriangleMesh closedBox;
  closedBox.points = {{-2, -2, -2}, {2, -2, -2}, {2, 2, -2}, {-2, 2, -2},
                      {-2, -2, 2},  {2, -2, 2},  {2, 2, 2},  {-2, 2, 2}};
  // Wound inside out: each quad runs clockwise seen from outside.
  addQuad(closedBox, 0, 1, 2, 3);
  addQuad(closedBox, 4, 7, 6, 5);
  addQuad(closedBox, 0, 4, 5, 1);
  addQuad(closedBox, 1, 5, 6, 2);
  addQuad(closedBox, 2, 6, 7, 3);
  addQuad(closedBox, 3, 7, 4, 0);
  ASSERT_EQ(facingAwayFrom(closedBox, {0, 0, 0}), 0);
  for (const TriangleMesh& bowl : {bowlWoundInwards(), reversed(bowlWoundInwards())}) {
    TriangleMesh mesh = closedBox;
    append(mesh, bowl);
    const TriangleMesh source = mesh;
    const OrientResult result = orientParts(mesh);
    EXPECT_EQ(result.closedParts, 1u);
    EXPECT_EQ(result.sourceParts, 1u);
    EXPECT_EQ(facingAwayFrom(mesh, {0, 0, 0}, 0, 12), 12) << "the box faces outwards";
    EXPECT_TRUE(std::equal(mesh.triangles.begin() + 12, mesh.triangles.end(), source.triangles.begin() + 12));
  }
}

// A fin along an edge of an open box, flat and seen as much from either side, keeps the winding it
// has beside the box in the source: reversing the whole source changes nothing in the result, as
// for every part that has an outside. Two bowls apart from each other are turned each on its own.
TEST(Orient, TheResultDoesNotDependOnWhichWayTheSourceRuns) {
  TriangleMesh finned = boxWithoutLidWoundInwards();
  // The fin hangs on the box's edge from (1, 0, 0) to (1, 1, 0) (corners 1 and 5), halfway round
  // the outside of the corner, so that box and fin are their own mirror image across the fin's plane.
  finned.points.push_back({1.7, 0, -0.7});
  finned.points.push_back({1.7, 1, -0.7});
  addQuad(finned, 1, 8, 9, 5);
  TriangleMesh twoBowls = bowlWoundInwards({-3, 0, 0});
  append(twoBowls, reversed(bowlWoundInwards({3, 0, 0})));

  const struct {
    const char* name;
    TriangleMesh source;
    std::size_t seen, beside;
  } cases[] = {
      {"a box with a fin", finned, 1, 1},
      {"two bowls", twoBowls, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TriangleMesh once = c.source, again = reversed(c.source);
    const OrientResult first = orientParts(once);
    orientParts(again);
    EXPECT_EQ(once.triangles, again.triangles);
    EXPECT_EQ(first.seenParts, c.seen);
    EXPECT_EQ(first.besideParts, c.beside);
    EXPECT_EQ(first.sourceParts, 0u);
  }
  // The box faces out, and the fin kept its source winding beside it: it turned with the box.
  TriangleMesh mesh = finned;
  orientParts(mesh);
  EXPECT_EQ(facingAwayFrom(mesh, {0.5, 0.5, 0.5}, 0, 10), 10);
  EXPECT_EQ(mesh.triangles[10], (Triangle{1, 9, 8}));
  EXPECT_EQ(mesh.triangles[11], (Triangle{1, 5, 9}));
  // Each bowl on its own faces out.
  orientParts(twoBowls);
  const std::size_t half = twoBowls.triangles.size() / 2;
  EXPECT_EQ(facingAwayFrom(twoBowls, {-3, 0, 0}, 0, half), static_cast<int>(half));
  EXPECT_EQ(facingAwayFrom(twoBowls, {3, 0, 0}, half), static_cast<int>(half));
}

// The views are shared among threads; the counts come out the same every run, and a bowl seen
// from all round shows its outside about twice as much as its inside (worked by hand: the outside
// is seen over the whole sphere of directions, the inside through the rim from above only).
TEST(Orient, TheCountsOfABowlAreTheSameEveryRunAndShowItsOutsideTwiceAsMuch) {
  const TriangleMesh bowl = bowlWoundInwards();
  const std::vector<std::size_t> partOf(bowl.triangles.size(), 0);
  const std::vector<SidesSeen> first = sidesSeen(bowl, partOf, 1);
  for (int run = 0; run < 3; ++run) {
    const std::vector<SidesSeen> again = sidesSeen(bowl, partOf, 1);
    EXPECT_EQ(again[0].front, first[0].front);
    EXPECT_EQ(again[0].back, first[0].back);
  }
  // Wound inwards: the front is the inside.
  EXPECT_NEAR(static_cast<double>(first[0].back) / static_cast<double>(first[0].front), 2.0, 0.1);
}

// ---- the pig of Debian's assimp-testmodels, in four formats ----------------------------------

const std::filesystem::path models = "/usr/share/assimp/models";

#define REQUIRE_MODELS()                                                                      \
  if (!std::filesystem::exists(models / "OFF/Wuson.off")) {                                   \
    GTEST_SKIP() << "the test models are not installed (assimp-testmodels; ./dev test does)"; \
  }

PlgObject converted(const std::string& model, bool flip = false) {
  ConvertSettings settings;
  settings.model = (models / model).string();
  settings.flip = flip;
  std::ostringstream log;
  return convertModel(settings, log).object;
}

// For each point of from, the nearest point of to; the two objects are placed alike.
std::vector<std::uint32_t> nearestPoints(const std::vector<Vec>& from, const std::vector<Vec>& to) {
  std::vector<std::uint32_t> nearest;
  for (const Vec& p : from) {
    double best = INFINITY;
    std::uint32_t at = 0;
    for (std::uint32_t q = 0; q < to.size(); ++q) {
      const Vec d = sub(p, to[q]);
      if (dot(d, d) < best) best = dot(d, d), at = q;
    }
    nearest.push_back(at);
  }
  return nearest;
}

std::vector<Vec> pointsOf(const PlgObject& object) {
  std::vector<Vec> points;
  for (const auto& p : object.points) points.push_back({p[0], p[1], p[2]});
  return points;
}

// The same corners in the same cyclic order, whichever comes first: the same face, wound alike.
Triangle cyclic(Triangle t) {
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

std::vector<Triangle> facesIn(const std::vector<Triangle>& faces, const std::vector<std::uint32_t>& renumber) {
  std::vector<Triangle> mapped;
  for (const Triangle& t : faces) mapped.push_back(cyclic({renumber[t[0]], renumber[t[1]], renumber[t[2]]}));
  std::sort(mapped.begin(), mapped.end());
  return mapped;
}

// The PLY copy as this test reads it: the points, the faces and the normals its author stored.
struct Ply {
  std::vector<Vec> points, normals;
  std::vector<Triangle> faces;
};

Ply readTextPly(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::size_t nPoints = 0, nFaces = 0;
  for (std::string line; std::getline(in, line) && line != "end_header";) {
    std::istringstream words(line);
    std::string word, element;
    words >> word >> element;
    if (word == "element" && element == "vertex") words >> nPoints;
    if (word == "element" && element == "face") words >> nFaces;
  }
  Ply ply;
  for (std::size_t v = 0; v < nPoints; ++v) {
    Vec p{}, n{};
    double s = 0, t = 0;
    in >> p[0] >> p[1] >> p[2] >> n[0] >> n[1] >> n[2] >> s >> t;
    ply.points.push_back(p);
    ply.normals.push_back(n);
  }
  for (std::size_t f = 0; f < nFaces; ++f) {
    int corners = 0;
    Triangle t{};
    in >> corners >> t[0] >> t[1] >> t[2];
    EXPECT_EQ(corners, 3);
    ply.faces.push_back(t);
  }
  return ply;
}

// The OFF copy is wound inside out against the others; all four come out as the same faces wound
// the same way.
TEST(Wuson, FourFormatsGiveTheSameFacesWoundAlike) {
  REQUIRE_MODELS();
  const PlgObject ply = converted("PLY/Wuson.ply");
  for (const char* model : {"OFF/Wuson.off", "OBJ/WusonOBJ.obj", "STL/Wuson.stl"}) {
    SCOPED_TRACE(model);
    const PlgObject other = converted(model);
    ASSERT_EQ(other.triangles.size(), ply.triangles.size());
    const auto renumber = nearestPoints(pointsOf(other), pointsOf(ply));
    std::vector<Triangle> own;
    for (const Triangle& t : ply.triangles) own.push_back(cyclic(t));
    std::sort(own.begin(), own.end());
    EXPECT_EQ(facesIn(other.triangles, renumber), own);
  }
}

// Truth from the author: the PLY copy's stored normals, which agree with its own winding on every
// face. The result keeps that winding but for two strips of four faces at the tip of the tail,
// which curl so that their other side is seen more.
TEST(Wuson, TheResultFacesAsTheAuthorsNormalsSay) {
  REQUIRE_MODELS();
  const Ply source = readTextPly(models / "PLY/Wuson.ply");
  for (const Triangle& t : source.faces) {
    const Vec n = cross(sub(source.points[t[1]], source.points[t[0]]), sub(source.points[t[2]], source.points[t[0]]));
    Vec stored{0, 0, 0};
    for (const std::uint32_t v : t)
      for (int k = 0; k < 3; ++k) stored[k] += source.normals[v][k];
    ASSERT_GT(dot(n, stored), 0.0);
  }
  // Into the viewer's axes as the man page gives them for +y up and +z front: (x, -z, -y), centred.
  std::vector<Vec> placed;
  Vec lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
  for (const Vec& p : source.points) {
    placed.push_back({p[0], -p[2], -p[1]});
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], placed.back()[k]), hi[k] = std::max(hi[k], placed.back()[k]);
  }
  for (Vec& p : placed)
    for (int k = 0; k < 3; ++k) p[k] -= (lo[k] + hi[k]) / 2;

  for (const char* model : {"OFF/Wuson.off", "PLY/Wuson.ply"}) {
    SCOPED_TRACE(model);
    const PlgObject result = converted(model);
    const std::vector<Triangle> authors = facesIn(source.faces, nearestPoints(placed, pointsOf(result)));
    std::size_t alike = 0, reversedFaces = 0;
    for (const Triangle& t : result.triangles) {
      const Triangle c = cyclic(t), r = cyclic({t[0], t[2], t[1]});
      if (std::binary_search(authors.begin(), authors.end(), c)) {
        ++alike;
      } else if (std::binary_search(authors.begin(), authors.end(), r)) {
        ++reversedFaces;
      }
    }
    EXPECT_EQ(alike + reversedFaces, result.triangles.size());
    EXPECT_LE(reversedFaces, 8u);
  }
}

// --flip reverses every face of the result, and --check then finds each part inside out, on the
// lines its faces are on.
TEST(Wuson, FlippedEveryPartIsInsideOutAndTheCheckSaysWhere) {
  REQUIRE_MODELS();
  const PlgObject plain = converted("OFF/Wuson.off"), flipped = converted("OFF/Wuson.off", true);
  ASSERT_EQ(flipped.triangles.size(), plain.triangles.size());
  EXPECT_EQ(flipped.points, plain.points);
  for (std::size_t f = 0; f < plain.triangles.size(); ++f) {
    const Triangle& t = plain.triangles[f];
    EXPECT_EQ(flipped.triangles[f], (Triangle{t[0], t[2], t[1]}));
  }
  for (const Finding& finding : checkPlgText(formatPlg(plain)))
    ADD_FAILURE() << finding.line << ": " << finding.message;

  // The line of each face: the header, the points, then the faces in order.
  const auto lineOf = [&](std::size_t face) { return static_cast<int>(2 + plain.points.size() + face); };
  std::size_t facesInsideOut = 0;
  bool bodyFound = false;
  for (const Finding& finding : checkPlgText(formatPlg(flipped))) {
    ASSERT_NE(finding.message.find("is wound inside out"), std::string::npos) << finding.message;
    const auto of = finding.message.find(" of ");
    facesInsideOut += std::stoul(finding.message.substr(of + 4));
    // The body, 3 308 faces, starts on the first face line.
    if (finding.line == lineOf(0)) {
      bodyFound = true;
      EXPECT_NE(finding.message.find("3308 faces on lines " + std::to_string(lineOf(0)) + " to"), std::string::npos)
          << finding.message;
    }
  }
  EXPECT_TRUE(bodyFound);
  // All but the fin of 28 faces in the middle, which has no outside, and a few strips of the tail
  // too small to be seen often enough to tell.
  EXPECT_GE(facesInsideOut, flipped.triangles.size() - 28 - 6 * 4);
  EXPECT_LE(facesInsideOut, flipped.triangles.size() - 28);
}

// What the tool writes, the check reads as right side out, whichever axes the views ran along: the
// two see the model from directions that differ by the change of axes. The cube is mirrored into
// halves laid over each other in one plane; the rest hold many parts of a few faces.
TEST(Check, WhatTheToolWritesItFindsRightSideOut) {
  REQUIRE_MODELS();
  const struct {
    const char* model;
    Axis up;
  } cases[] = {
      {"BLEND/MirroredCube_252.blend", {1, 1}},  {"OBJ/regr01.obj", {1, 1}},      {"OBJ/regr01.obj", {2, 1}},
      {"BLEND/SuzanneSubdiv_252.blend", {2, 1}}, {"AC/sample_subdiv.ac", {2, 1}}, {"BLEND/yxa_1.blend", {0, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " up " + axisName(c.up));
    ConvertSettings settings;
    settings.model = (models / c.model).string();
    settings.orientation = Orientation{c.up, defaultFront(c.up)};
    std::ostringstream log;
    for (const Finding& finding : checkPlgText(formatPlg(convertModel(settings, log).object))) {
      EXPECT_EQ(finding.message.find("inside out"), std::string::npos) << finding.line << ": " << finding.message;
    }
  }
}

}  // namespace
