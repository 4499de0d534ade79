// plgconvert on real models nobody here wrote (Debian's assimp-testmodels), on a few hand-made
// fixtures where only an exact case shows the fault, and run as a user runs it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object_reader.h"
#include "tools/plgconvert/contained_run.h"
#include "tools/plgconvert/convert.h"
#include "tools/plgconvert/mesh_cleanup.h"
#include "tools/plgconvert/model_import.h"
#include "tools/plgconvert/options.h"
#include "tools/plgconvert/plg_check.h"
#include "tools/plgconvert/plg_write.h"
#include "tools/plgconvert/weld.h"

namespace {

namespace fs = std::filesystem;
using namespace sv::plgconvert;
using Vec = std::array<double, 3>;
using Tri = std::array<int, 3>;
constexpr int X = 0, Y = 1, Z = 2;

const fs::path models = "/usr/share/assimp/models";

#define REQUIRE_MODELS()                                                                      \
  if (!fs::exists(models / "OFF/Wuson.off")) {                                                \
    GTEST_SKIP() << "the test models are not installed (assimp-testmodels; ./dev test does)"; \
  }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// ---- the written file, read by a parser of this test's own ------------------------------------

struct Plg {
  std::string name;
  std::vector<Vec> points;
  std::vector<Tri> triangles;
};

std::vector<std::string> splitOnBlanks(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Strict: every line ends in CR LF, fields are separated by one blank, faces are "15 3 a b c".
Plg parsePlg(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  const auto number = [](const std::string& field) {
    double value = 0;
    const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
    if (result.ec != std::errc{} || result.ptr != field.data() + field.size()) {
      throw std::runtime_error("\"" + field + "\" is not a number");
    }
    return value;
  };
  for (const std::string& line : lines) {
    if (line.empty() || line.front() == ' ' || line.back() == ' ' || line.find("  ") != std::string::npos ||
        line.find_first_of("\t\r\n") != std::string::npos) {
      throw std::runtime_error("not single blanks: \"" + line + "\"");
    }
  }
  Plg plg;
  const auto header = splitOnBlanks(lines.at(0));
  if (header.size() != 3) throw std::runtime_error("header");
  plg.name = header[0];
  const auto nPoints = static_cast<std::size_t>(number(header[1]));
  const auto nFaces = static_cast<std::size_t>(number(header[2]));
  if (lines.size() != 1 + nPoints + nFaces) throw std::runtime_error("line count");
  for (std::size_t i = 0; i < nPoints; ++i) {
    const auto f = splitOnBlanks(lines[1 + i]);
    if (f.size() != 3) throw std::runtime_error("point line");
    plg.points.push_back({number(f[0]), number(f[1]), number(f[2])});
  }
  for (std::size_t i = 0; i < nFaces; ++i) {
    const auto f = splitOnBlanks(lines[1 + nPoints + i]);
    if (f.size() != 5 || f[0] != "15" || f[1] != "3") throw std::runtime_error("face line");
    const Tri t{static_cast<int>(number(f[2])), static_cast<int>(number(f[3])), static_cast<int>(number(f[4]))};
    for (const int v : t) {
      if (v < 0 || v >= static_cast<int>(nPoints)) throw std::runtime_error("corner out of range");
    }
    plg.triangles.push_back(t);
  }
  return plg;
}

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

// Faces met by a ray from the viewer (from y = -infinity along +y) at screen position (x, z),
// nearest first.
std::vector<std::pair<double, int>> rayHits(const Plg& plg, double x, double z) {
  std::vector<std::pair<double, int>> hits;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
    const Vec& a = plg.points[plg.triangles[f][0]];
    const Vec& b = plg.points[plg.triangles[f][1]];
    const Vec& c = plg.points[plg.triangles[f][2]];
    const double d = (b[X] - a[X]) * (c[Z] - a[Z]) - (c[X] - a[X]) * (b[Z] - a[Z]);
    if (d == 0) continue;
    const double s = ((x - a[X]) * (c[Z] - a[Z]) - (c[X] - a[X]) * (z - a[Z])) / d;
    const double t = ((b[X] - a[X]) * (z - a[Z]) - (x - a[X]) * (b[Z] - a[Z])) / d;
    if (s >= 0 && t >= 0 && s + t <= 1) hits.emplace_back(a[Y] + s * (b[Y] - a[Y]) + t * (c[Y] - a[Y]), f);
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

// Pieces joined through shared edges.
std::size_t edgeConnectedPieces(const Plg& plg) {
  std::vector<int> parent(plg.triangles.size());
  std::iota(parent.begin(), parent.end(), 0);
  std::function<int(int)> root = [&](int f) { return parent[f] == f ? f : parent[f] = root(parent[f]); };
  std::map<std::pair<int, int>, int> firstFace;
  for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
    const Tri& t = plg.triangles[f];
    for (int k = 0; k < 3; ++k) {
      const auto [it, added] = firstFace.try_emplace(std::minmax(t[k], t[(k + 1) % 3]), static_cast<int>(f));
      if (!added) parent[root(static_cast<int>(f))] = root(it->second);
    }
  }
  std::size_t pieces = 0;
  for (std::size_t f = 0; f < parent.size(); ++f) pieces += root(static_cast<int>(f)) == static_cast<int>(f);
  return pieces;
}

std::array<double, 3> extents(const std::vector<Vec>& points) {
  std::array<double, 3> lo = points.at(0), hi = points.at(0);
  for (const Vec& p : points)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

// The largest distance, on any axis, from a point of a to the nearest point of b.
double farthestFromNearest(const std::vector<Vec>& a, std::vector<Vec> b) {
  std::sort(b.begin(), b.end());
  const auto distance = [](const Vec& p, const Vec& q) {
    return std::max({std::abs(p[X] - q[X]), std::abs(p[Y] - q[Y]), std::abs(p[Z] - q[Z])});
  };
  double farthest = 0;
  for (const Vec& p : a) {
    double nearest = INFINITY;
    // Outwards from p along x, until the distance along x alone is more than the nearest so far.
    const auto start = std::lower_bound(b.begin(), b.end(), p);
    for (auto it = start; it != b.end() && (*it)[X] - p[X] <= nearest; ++it)
      nearest = std::min(nearest, distance(p, *it));
    for (auto it = start; it != b.begin() && p[X] - (*(it - 1))[X] <= nearest; --it) {
      nearest = std::min(nearest, distance(p, *(it - 1)));
    }
    farthest = std::max(farthest, nearest);
  }
  return farthest;
}

// Points scaled so that the largest extent is 1 and the box's corner sits at the origin.
std::vector<Vec> normalised(std::vector<Vec> points) {
  const auto e = extents(points);
  const double size = std::max({e[0], e[1], e[2]});
  Vec lo = points.at(0);
  for (const Vec& p : points)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]);
  for (Vec& p : points)
    for (int k = 0; k < 3; ++k) p[k] = (p[k] - lo[k]) / size;
  return points;
}

// ---- running the programs ---------------------------------------------------------------------

// The address sanitizer reserves address space far beyond any cap, so its build has none.
constexpr bool sanitized = sv::plgconvert::addressSanitized;

struct Outcome {
  int status = -1;  // -1: ended by a signal
  std::string out, err;
};

class PlgconvertTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "plgconvert_test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(dir());
  }
  void TearDown() override { fs::remove_all(root_); }

  // The programs' current directory: it holds what they write and nothing else.
  fs::path dir() const { return root_ / "run"; }

  Outcome run(const std::string& program, const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command =
        "cd " + quote(dir().string()) + " && " + prefix + quote(std::string(VIEWER_BIN_DIR) + "/" + program);
    for (const std::string& arg : args) command.append(" ").append(quote(arg));
    command.append(" >").append(quote((root_ / "stdout").string()));
    command.append(" 2>").append(quote((root_ / "stderr").string()));
    const int raw = std::system(command.c_str());
    Outcome result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = readFile(root_ / "stdout");
    result.err = readFile(root_ / "stderr");
    return result;
  }

  Outcome runTool(const std::vector<std::string>& args) { return run("plgconvert", args); }

  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The first frame capture shows of the object, at rest: palette indices, 320 x 200.
  std::vector<std::uint8_t> firstFrame(const std::string& object) {
    const Outcome shown =
        run("capture", {"--object", object, "--keys", " ", "--frames", "2", "--out", "frames", "--force"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    const std::string data = readFile(dir() / "frames/frame-00001.pgm");
    const std::string header = "P5\n320 200\n255\n";
    if (data.size() != header.size() + 320 * 200) return {};
    std::vector<std::uint8_t> frame(data.begin() + static_cast<std::ptrdiff_t>(header.size()), data.end());
    // The frame-rate figure in the top-left corner is not the object.
    for (int row = 0; row < 8; ++row) std::fill_n(frame.begin() + row * 320, 32, 0);
    return frame;
  }

  fs::path root_;
};

Converted convertQuietly(const fs::path& model, ConvertSettings settings = {}) {
  settings.model = model.string();
  std::ostringstream log;
  return convertModel(settings, log);
}

Plg reparsed(const Converted& converted) { return parsePlg(formatPlg(converted.object)); }

// ---- real models: formats, placements, size ---------------------------------------------------

// The same object stored four ways: split wherever a normal changes (OBJ, PLY), not indexed at all
// (STL), shared but with near-duplicates (OFF). Welded, all four are one object, point for point.
TEST(RealModels, OneObjectInSeveralFormatsComesOutTheSame) {
  REQUIRE_MODELS();
  const std::vector<std::vector<std::string>> families = {
      {"OBJ/WusonOBJ.obj", "OFF/Wuson.off", "PLY/Wuson.ply", "STL/Wuson.stl"},
      {"OBJ/spider.obj", "FBX/spider.fbx"},
      {"STL/Spider_ascii.stl", "STL/Spider_binary.stl"},
  };
  for (const auto& family : families) {
    const Plg first = reparsed(convertQuietly(models / family[0]));
    for (std::size_t i = 1; i < family.size(); ++i) {
      SCOPED_TRACE(family[i]);
      const Plg other = reparsed(convertQuietly(models / family[i]));
      EXPECT_EQ(other.points.size(), first.points.size());
      EXPECT_EQ(other.triangles.size(), first.triangles.size());
      // The units differ (the spider's FBX is in centimetres), the shape may not.
      EXPECT_LT(farthestFromNearest(normalised(other.points), normalised(first.points)), 1e-6);
      EXPECT_LT(farthestFromNearest(normalised(first.points), normalised(other.points)), 1e-6);
    }
  }
}

// Welding is complete: no two points of the result lie within the tolerance of each other.
TEST(RealModels, NoTwoWrittenPointsAreWithinTheWeldingTolerance) {
  REQUIRE_MODELS();
  for (const char* model : {"OBJ/WusonOBJ.obj", "Collada/duck.dae"}) {
    const Plg plg = reparsed(convertQuietly(models / model));
    const auto e = extents(plg.points);
    const double tolerance = weldFraction * std::max({e[0], e[1], e[2]});
    std::vector<Vec> sorted = plg.points;
    std::sort(sorted.begin(), sorted.end());
    int close = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      for (std::size_t j = i + 1; j < sorted.size() && sorted[j][X] - sorted[i][X] <= tolerance; ++j) {
        close +=
            std::abs(sorted[j][Y] - sorted[i][Y]) <= tolerance && std::abs(sorted[j][Z] - sorted[i][Z]) <= tolerance;
      }
    }
    EXPECT_EQ(close, 0) << model;
  }
}

// Collada files placing the classic teapot by node transforms, once per copy: two placements of
// one mesh (one of them inside an instanced node), three meshes under a scaling root. Each copy is
// the Newell teapot at four steps, counted by hand in teapot_test: 529 points, 992 triangles once
// the collapsed edges are dropped, four pieces (body, lid, handle, spout). Copies placed on top of
// each other would weld into one.
TEST(RealModels, EveryPlacementOfAMeshComesOutWhole) {
  REQUIRE_MODELS();
  const struct {
    const char* model;
    std::size_t copies;
  } cases[] = {{"Collada/teapot_instancenodes.DAE", 2}, {"Collada/teapots.DAE", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Plg plg = reparsed(convertQuietly(models / c.model));
    EXPECT_EQ(plg.points.size(), c.copies * 529);
    EXPECT_EQ(plg.triangles.size(), c.copies * 992);
    EXPECT_EQ(edgeConnectedPieces(plg), c.copies * 4);
  }
}

// The engine: 34 meshes in 115 placements, 121 496 triangles; 110 278 once the collapsed ones are
// gone, far beyond what the viewer numbers.
TEST(RealModels, ALargerModelIsSimplifiedToFitAndKeepsItsShape) {
  REQUIRE_MODELS();
  const fs::path engine = models / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
  ConvertSettings settings;
  settings.model = engine.string();
  std::ostringstream log;
  const Plg full = parsePlg(formatPlg(convertModel(settings, log).object));
  EXPECT_LE(full.triangles.size(), 32767u);
  EXPECT_LE(full.points.size(), 32767u);
  // Close to the limit, not far below it.
  EXPECT_GT(full.triangles.size(), 32000u);
  EXPECT_NE(log.str().find("simplified 110278 faces to " + std::to_string(full.triangles.size())), std::string::npos)
      << log.str();
  EXPECT_NE(log.str().find("relative error"), std::string::npos);

  // The silhouette stays: the box of the source (its y up is the viewer's z) loses little.
  TriangleMesh source = importModel(engine.string()).mesh;
  dropNotFinite(source);
  const Bounds bounds = boundsOfUsedPoints(source);
  const Vec sourceExtents{bounds.max[0] - bounds.min[0], bounds.max[2] - bounds.min[2], bounds.max[1] - bounds.min[1]};
  const auto fullExtents = extents(full.points);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(fullExtents[k] / sourceExtents[k], 1.0, 0.01) << "axis " << k;

  for (const std::size_t target : {5000u, 1000u}) {
    settings.faceTarget = target;
    const Plg small = reparsed(convertModel(settings, log));
    EXPECT_LE(small.triangles.size(), target);
    EXPECT_GT(small.triangles.size(), target / 4);
    if (target == 5000) {
      const auto smallExtents = extents(small.points);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(smallExtents[k] / sourceExtents[k], 1.0, 0.05) << "axis " << k;
    }
  }
}

// The viewer's vertex-face table keeps 19 faces a point; the warning counts the points with more,
// as a count of this test's own on the written file does.
TEST(RealModels, PointsOfMoreThan19FacesAreCounted) {
  REQUIRE_MODELS();
  const Converted duck = convertQuietly(models / "Collada/duck.dae");
  const Plg plg = reparsed(duck);
  std::vector<int> faces(plg.points.size(), 0);
  for (const Tri& t : plg.triangles)
    for (const int v : t) ++faces[v];
  const auto crowded =
      static_cast<std::size_t>(std::count_if(faces.begin(), faces.end(), [](int n) { return n > 19; }));
  EXPECT_GT(crowded, 0u);
  EXPECT_EQ(duck.crowdedPoints, crowded);
}

// ---- real models: orientation -----------------------------------------------------------------

// A signed axis of the source: 0 x, 1 y, 2 z.
struct SignedAxis {
  int axis;
  double sign;
  double of(const Vec& p) const { return sign * p[axis]; }
};

// Source points as the viewer must show them: (p . right, -p . front, -p . up), box centred.
std::vector<Vec> placedAsTheViewerShows(const std::vector<Vec>& source, SignedAxis up, SignedAxis front,
                                        SignedAxis right) {
  std::vector<Vec> placed;
  for (const Vec& p : source) placed.push_back({right.of(p), -front.of(p), -up.of(p)});
  Vec lo = placed.at(0), hi = placed.at(0);
  for (const Vec& p : placed)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
  for (Vec& p : placed)
    for (int k = 0; k < 3; ++k) p[k] -= (lo[k] + hi[k]) / 2;
  return placed;
}

// OFF as this test reads it: the points that its faces use.
std::vector<Vec> offPointsInFaces(const fs::path& path) {
  std::ifstream in(path);
  std::string magic;
  std::size_t nPoints = 0, nFaces = 0, nEdges = 0;
  in >> magic >> nPoints >> nFaces >> nEdges;
  std::vector<Vec> points(nPoints);
  for (Vec& p : points) in >> p[X] >> p[Y] >> p[Z];
  std::vector<bool> used(nPoints, false);
  for (std::size_t f = 0; f < nFaces; ++f) {
    std::size_t corners = 0;
    in >> corners;
    for (std::size_t k = 0; k < corners; ++k) {
      std::size_t v = 0;
      in >> v;
      used.at(v) = true;
    }
  }
  std::vector<Vec> inFaces;
  for (std::size_t v = 0; v < nPoints; ++v)
    if (used[v]) inFaces.push_back(points[v]);
  return inFaces;
}

// The pig of the test models stands with +y up and looks towards -z. Every point of the file must
// land where the stated axes put it, and nowhere else. The right, worked out by hand, is what a
// person facing the model's front sees on the right.
TEST_F(PlgconvertTest, TheAxesOfTheSourceAreTheOnesTheViewerShows) {
  REQUIRE_MODELS();
  const fs::path pig = models / "OFF/Wuson.off";
  const std::vector<Vec> source = offPointsInFaces(pig);
  const auto e = extents(source);
  const double tolerance = 2 * weldFraction * std::max({e[0], e[1], e[2]});
  const struct {
    std::vector<std::string> options;
    SignedAxis up, front, right;
  } cases[] = {
      {{}, {Y, 1}, {Z, 1}, {X, 1}},                                 // seen from behind
      {{"--front", "-z"}, {Y, 1}, {Z, -1}, {X, -1}},                // its face; its right is -x
      {{"--up", "+z"}, {Z, 1}, {Y, -1}, {X, 1}},                    // on its back, seen from above
      {{"--up", "-x", "--front", "+y"}, {X, -1}, {Y, 1}, {Z, -1}},  // on its side
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {pig.string(), "--out", "pig.plg", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(testing::PrintToString(c.options));
    ASSERT_EQ(runTool(args).status, 0);
    const Plg plg = parsePlg(readFile(dir() / "pig.plg"));
    const std::vector<Vec> expected = placedAsTheViewerShows(source, c.up, c.front, c.right);
    EXPECT_LT(farthestFromNearest(plg.points, expected), tolerance);
    EXPECT_LT(farthestFromNearest(expected, plg.points), tolerance);
  }
}

// Real models converted and shown: capture loads each, the frame at rest is not empty, nothing is
// drawn above the row of the point highest along the source's up axis, and that row is drawn.
// --check finds nothing but points of more than 19 faces, which the tool warns about itself.
TEST_F(PlgconvertTest, EveryConvertedModelLoadsAndShowsAnUprightPicture) {
  REQUIRE_MODELS();
  const struct {
    const char* model;
    std::vector<std::string> options;
  } cases[] = {
      {"OFF/Wuson.off", {}},
      {"Collada/duck.dae", {}},
      {"OBJ/spider.obj", {}},
      {"Collada/teapots.DAE", {}},
      {"FBX/cubes_with_mirroring_and_pivot.fbx", {}},
      {"glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", {}},
      {"BLEND/SuzanneSubdiv_252.blend", {}},
      {"PLY/cube_binary.ply", {}},
      {"STL/Spider_binary.stl", {"--up", "+z"}},
      {"invalid/malformed2.obj", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    std::vector<std::string> args = {(models / c.model).string(), "--out", "model.plg", "--force"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome converted = runTool(args);
    ASSERT_EQ(converted.status, 0) << converted.err;
    for (const char* step : {"read ", "welded ", "dropped ", "simplified ", "oriented ", "written "}) {
      EXPECT_NE(converted.err.find(std::string("plgconvert: ") + step), std::string::npos) << step;
    }

    const Plg plg = parsePlg(readFile(dir() / "model.plg"));
    EXPECT_LE(plg.name.size(), 11u);
    // The viewer's scale: 30 over the largest maximum coordinate; the box is centred, so the
    // highest point's row is the top of the box.
    double largest = -INFINITY, top = INFINITY;
    for (const Vec& p : plg.points) largest = std::max({largest, p[X], p[Y], p[Z]}), top = std::min(top, p[Z]);
    const auto scale = static_cast<float>(30.0 / static_cast<float>(largest));
    const int topRow = static_cast<int>(std::nearbyint(static_cast<float>(top * scale) + 100.0f));

    const std::vector<std::uint8_t> frame = firstFrame("model.plg");
    ASSERT_EQ(frame.size(), 320u * 200u);
    int firstRow = -1, lit = 0;
    for (int i = 0; i < 320 * 200; ++i) {
      if (frame[i] == 0) continue;
      ++lit;
      if (firstRow < 0) firstRow = i / 320;
    }
    EXPECT_GT(lit, 200);
    // A face meeting the top point may start its span a row lower.
    EXPECT_GE(firstRow, topRow);
    EXPECT_LE(firstRow, topRow + 1);

    const Outcome checked = runTool({"--check", "model.plg"});
    std::istringstream findings(checked.out);
    for (std::string line; std::getline(findings, line);) {
      if (line.find("model.plg: ") == 0) continue;  // the summary
      EXPECT_NE(line.find("faces; the viewer shades it from the first 19 only"), std::string::npos) << line;
    }
  }
}

// Closed parts are turned so that their outside is what the viewer draws: every face the viewer
// meets first along a ray is drawn, every hindmost one culled. The cubes are placed by mirroring
// transforms; the duck is one closed surface; the spider's parts are closed but wound unevenly.
TEST(RealModels, ClosedPartsShowTheirOutside) {
  REQUIRE_MODELS();
  for (const char* model : {"FBX/cubes_with_mirroring_and_pivot.fbx", "Collada/duck.dae"}) {
    SCOPED_TRACE(model);
    const Plg plg = reparsed(convertQuietly(models / model));
    int seenFirst = 0;
    for (std::size_t f = 0; f < plg.triangles.size(); ++f) {
      const Vec c = centroidOf(plg, plg.triangles[f]);
      const auto hits = rayHits(plg, c[X], c[Z]);
      if (hits.empty()) continue;  // edge-on to the viewer
      const double ny = normalOf(plg, plg.triangles[f])[Y];
      if (hits.front().second == static_cast<int>(f)) {
        ++seenFirst;
        EXPECT_GT(ny, 0.0) << "face " << f << " is in front but would be culled";
      }
      if (hits.back().second == static_cast<int>(f)) {
        EXPECT_LT(ny, 0.0) << "face " << f << " is at the back but drawn";
      }
    }
    EXPECT_GT(seenFirst, static_cast<int>(plg.triangles.size()) / 10);
  }
}

// ---- real models: files the tool cannot use ---------------------------------------------------

// The test models' own invalid and odd files: a clear error naming the file and nothing written,
// or a file the viewer loads. Never a crash: the import library aborts on one of them itself.
TEST_F(PlgconvertTest, InvalidFilesGiveAClearErrorAndWriteNothing) {
  REQUIRE_MODELS();
  const struct {
    const char* model;
    const char* says;  // nullptr: converts
  } cases[] = {
      {"invalid/empty.3ds", "cannot read this model"},
      {"invalid/empty.obj", "cannot read this model"},
      {"invalid/empty.off", "cannot read this model"},
      {"invalid/empty.ply", "cannot read this model"},
      {"invalid/empty.x", "cannot read this model"},
      {"invalid/emptyIrrMesh.xml", "cannot read this model"},
      {"invalid/malformed.obj", "Invalid face index"},
      {"invalid/OutOfMemory.off", "the import needs more memory than"},
      {"invalid/readme.txt", "No suitable reader"},
      {"glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf", "cannot read this model"},
      {"glTF2/RecursiveNodes/RecursiveNodes.gltf", "recursive"},
      {"glTF2/MissingBin/BoxTextured.gltf", "BoxTextured0.bin"},
      {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "finite"},
      {"OBJ/point_cloud.obj", "no triangles"},
      {"PLY/points.ply", "no triangles"},
      {"OBJ/testpoints.obj", "no triangles"},
      {"OBJ/testline.obj", "no triangles"},
      {"OFF/invalid.off", nullptr},
      {"invalid/malformed2.obj", nullptr},
      {"OBJ/testmixed.obj", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    fs::remove_all(dir());
    fs::create_directory(dir());
    // The library reads this file's count of 353 535 235 358 points and allocates what memory it
    // gets before it finds the faces damaged; the import's own limit stops it at once. The address
    // sanitizer's build has no such limit.
    if (std::string(c.model) == "invalid/OutOfMemory.off" && sanitized) continue;
    const Outcome result = runTool({(models / c.model).string(), "--out", "out.plg"});
    if (c.says == nullptr && result.status == 0) {
      EXPECT_EQ(run("capture", {"--object", "out.plg", "--keys", " ", "--frames", "1", "--bench"}).status, 0);
      continue;
    }
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(filesInDir(), std::vector<std::string>{}) << "something was written";
    EXPECT_NE(result.err.find(std::string(models / c.model)), std::string::npos) << result.err;
    if (c.says != nullptr) {
      EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
  }
}

TEST_F(PlgconvertTest, AMissingModelOrAnUnwritableOutputChangesNothing) {
  REQUIRE_MODELS();
  std::ofstream(dir() / "kept.plg") << "the file that was there";
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"no-such-model.obj", "--out", "kept.plg", "--force"}, "no-such-model.obj: no such file"},
      {{".", "--out", "kept.plg", "--force"}, "is a directory"},
      {{(models / "invalid/empty.obj").string(), "--out", "kept.plg", "--force"}, "cannot read this model"},
      {{(models / "PLY/cube.ply").string(), "--out", "no/such/dir/cube.plg"}, "no/such/dir/cube.plg: cannot write"},
      {{(models / "PLY/cube.ply").string(), "--out", "kept.plg"}, "kept.plg: exists and differs"},
  };
  for (const auto& c : cases) {
    const Outcome result = runTool(c.args);
    EXPECT_EQ(result.status, 2) << c.says;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(filesInDir(), std::vector<std::string>{"kept.plg"}) << c.says;
    EXPECT_EQ(readFile(dir() / "kept.plg"), "the file that was there") << c.says;
  }
}

// ---- writing ----------------------------------------------------------------------------------

// %.9g through the viewer's own reading (text, to double, to single) gives every finite single back.
TEST(Writing, EveryCoordinateReadsBackAsTheSameSingle) {
  std::mt19937 random(20240615);
  std::vector<float> values = {0.0f,   -0.0f,         1.0f,           -1.0f,       0.1f,           1e-38f,
                               1e-45f, 3.4028235e38f, -3.4028235e38f, 16777217.0f, 1.17549435e-38f};
  for (int i = 0; i < 200000; ++i) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
  }
  for (const float value : values) {
    const std::string text = formatCoordinate(value);
    ASSERT_EQ(static_cast<float>(sv::readNumber(text)), value) << text;
    if (value == 0) {
      ASSERT_EQ(text, "0");
    }
    ASSERT_EQ(text.find_first_not_of("0123456789.e+-"), std::string::npos) << text;
  }
}

TEST(Writing, TheNameIsOneShortWordFromTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"bunny.ply", "bunny"},
      {"/models/Teapot.OBJ", "Teapot"},
      {"2CylinderEngine.glb", "2CylinderEn"},
      {"my model (v2).stl", "mymodelv2"},
      {"dir.with.dots/x-ray_scan.v3.off", "x-ray_scanv"},
      {"..obj", "object"},
      {"\xc3\xa9t\xc3\xa9.obj", "t"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(objectNameFor(path), name) << path;
}

// The start-up screen's load line of an 11-letter name and five-digit counts stays on one line.
TEST_F(PlgconvertTest, TheLoadLineOfTheLongestNameFitsTheStartUpScreen) {
  REQUIRE_MODELS();
  ASSERT_EQ(runTool({(models / "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb").string()}).status, 0);
  ASSERT_TRUE(fs::exists(dir() / "teapot.plg")) << "the default output";
  ASSERT_EQ(run("capture", {"--object", "teapot.plg", "--keys", " ", "--frames", "1", "--out", "shown"}).status, 0);
  const std::string text = readFile(dir() / "shown/text.txt");
  const auto at = text.find("2CylinderEn has ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string line = text.substr(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at) - 1);
  EXPECT_NE(line.find(" polygons."), std::string::npos) << line;
  EXPECT_LT(line.size(), 80u) << line;
}

// The shipped teapot, read and written again: the viewer reads the very same singles and shows
// the very same frames.
TEST_F(PlgconvertTest, TheShippedTeapotComesBackAsTheSameObject) {
  const std::string shipped = std::string(VIEWER_SOURCE_DIR) + "/teapot.plg";
  ASSERT_EQ(runTool({shipped, "--out", "again.plg"}).status, 0);
  const Plg before = parsePlg(readFile(shipped)), after = parsePlg(readFile(dir() / "again.plg"));
  EXPECT_EQ(after.name, "teapot");
  ASSERT_EQ(after.points.size(), before.points.size());
  EXPECT_EQ(after.triangles, before.triangles);
  for (std::size_t v = 0; v < before.points.size(); ++v) {
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(static_cast<float>(after.points[v][k]), static_cast<float>(before.points[v][k]));
  }
  const std::string keys = " ,q,w,e,,,,,,,,,,";
  ASSERT_EQ(run("capture", {"--object", shipped, "--keys", keys, "--frames", "12", "--out", "a"}).status, 0);
  ASSERT_EQ(run("capture", {"--object", "again.plg", "--keys", keys, "--frames", "12", "--out", "b"}).status, 0);
  for (int frame = 1; frame <= 12; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.pgm", frame);
    EXPECT_TRUE(readFile(dir() / "a" / name) == readFile(dir() / "b" / name)) << name;
  }
}

TEST_F(PlgconvertTest, AnExistingOutputIsReplacedOnlyWhenItDiffersAndWithForce) {
  REQUIRE_MODELS();
  const std::string cube = (models / "PLY/cube.ply").string();
  ASSERT_EQ(runTool({cube, "--out", "cube.plg"}).status, 0);
  const std::string made = readFile(dir() / "cube.plg");

  const Outcome same = runTool({cube, "--out", "cube.plg"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.err.find("left as it was"), std::string::npos) << same.err;

  std::ofstream(dir() / "cube.plg") << "other";
  EXPECT_EQ(runTool({cube, "--out", "cube.plg"}).status, 2);
  EXPECT_EQ(readFile(dir() / "cube.plg"), "other");
  const Outcome forced = runTool({cube, "--out", "cube.plg", "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(readFile(dir() / "cube.plg"), made);
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"cube.plg"}) << "a temporary file was left";
}

// ---- hand-made fixtures: winding and welding --------------------------------------------------

class Fixture : public PlgconvertTest {
 protected:
  Plg convertText(const std::string& name, const std::string& text, const std::vector<std::string>& options = {}) {
    std::ofstream(dir() / name) << text;
    std::vector<std::string> args = {name, "--out", "out.plg", "--force"};
    args.insert(args.end(), options.begin(), options.end());
    const Outcome result = runTool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return parsePlg(readFile(dir() / "out.plg"));
  }
};

// A unit cube wound clockwise seen from outside on five faces, counter-clockwise on the back:
// turned outwards as a whole, so that the viewer draws it from outside.
TEST_F(Fixture, AClosedPartWoundInsideOutIsTurned) {
  const std::string cube =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "f 1 4 3 2\n"                                    // back (z = 0)
      "f 5 8 7 6\n"                                    // front (z = 1)
      "f 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n";  // y = 0, x = 1, y = 1, x = 0
  const Plg plg = convertText("cube.obj", cube);
  ASSERT_EQ(plg.triangles.size(), 12u);
  for (const Tri& t : plg.triangles) {
    const Vec c = centroidOf(plg, t), n = normalOf(plg, t);
    // The viewer's normal of a face it shows from outside points into the object.
    EXPECT_LT(c[X] * n[X] + c[Y] * n[Y] + c[Z] * n[Z], 0.0);
  }
}

// --flip turns the same cube inside out on purpose: the very faces, each reversed, and the check
// says so.
TEST_F(Fixture, FlipReversesEveryFaceOfTheResult) {
  const std::string cube =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
  const Plg plain = convertText("cube.obj", cube);
  const Plg flipped = convertText("cube.obj", cube, {"--flip"});
  EXPECT_EQ(flipped.points, plain.points);
  ASSERT_EQ(flipped.triangles.size(), plain.triangles.size());
  for (std::size_t f = 0; f < plain.triangles.size(); ++f) {
    const Tri& t = plain.triangles[f];
    EXPECT_EQ(flipped.triangles[f], (Tri{t[0], t[2], t[1]}));
  }
  const Outcome checked = runTool({"--check", "out.plg"});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("the closed part of 12 faces on lines 10 to 21 is wound inside out"), std::string::npos)
      << checked.out;
}

// A flat sheet has no outside and keeps the source's front: counter-clockwise seen from +z (the
// default front) faces the viewer and is drawn at rest; clockwise is its back. One face of a sheet
// wound against the rest follows the rest.
TEST_F(Fixture, AnOpenSurfaceKeepsTheSourcesFront) {
  const std::string corners = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n";
  const Plg front = convertText("front.obj", corners + "f 1 2 3\nf 1 3 4\nf 2 5 6\nf 2 6 3\n");
  for (const Tri& t : front.triangles) EXPECT_GT(normalOf(front, t)[Y], 0.0);
  const Plg back = convertText("back.obj", corners + "f 1 3 2\nf 1 4 3\nf 2 6 5\nf 2 3 6\n");
  for (const Tri& t : back.triangles) EXPECT_LT(normalOf(back, t)[Y], 0.0);
  const Plg mixed = convertText("mixed.obj", corners + "f 1 2 3\nf 1 3 4\nf 2 6 5\nf 2 6 3\n");
  for (const Tri& t : mixed.triangles) EXPECT_GT(normalOf(mixed, t)[Y], 0.0);
}

// Two points closer than the tolerance but on either side of a line of the weld's grid are one
// point; one just beyond the tolerance stays apart. The tolerance follows the size.
TEST(Weld, PointsWithinTheToleranceAreOneWhereverTheGridFalls) {
  for (const double size : {1.0, 1000.0}) {
    const double t = weldFraction * size;
    TriangleMesh mesh;
    // The grid counts from the box's corner, the origin: x = 0.95 t and 1.05 t are in cells 0 and 1.
    mesh.points = {{0, 0, 0},
                   {size, 0, 0},
                   {0, size, 0},
                   {0.95 * t, size / 2, 0},
                   {1.05 * t, size / 2, 0},
                   {2.5 * t, size / 2, 0}};
    mesh.triangles = {{0, 1, 2}, {3, 1, 2}, {4, 2, 1}, {5, 1, 2}};
    const WeldResult weld = weldPoints(mesh, size);
    EXPECT_DOUBLE_EQ(weld.tolerance, t);
    EXPECT_EQ(weld.pointsBefore, 6u);
    EXPECT_EQ(weld.pointsAfter, 5u) << "size " << size;
    EXPECT_EQ(mesh.triangles[2][0], mesh.triangles[1][0]);
    EXPECT_NE(mesh.triangles[3][0], mesh.triangles[1][0]);
  }
}

TEST(Cleanup, FacesWithoutAreaOrGivenTwiceAreDropped) {
  TriangleMesh mesh;
  mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-13, 1e-13, 0}, {2, 0, 0}};
  mesh.triangles = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {0, 1, 4}, {0, 0, 2}, {0, 3, 1}, {0, 2, 4}};
  DroppedFaces dropped;
  dropDegenerate(mesh, 2.0, dropped);
  EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 4}}));
  EXPECT_EQ(dropped.duplicates, 2u);  // the same corners, reversed or turned
  EXPECT_EQ(dropped.zeroArea, 2u);    // on one line; an area below a trillionth of the size squared
  EXPECT_EQ(dropped.repeated, 1u);
  EXPECT_EQ(dropUnusedPoints(mesh), 1u);
  EXPECT_EQ(mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
}

// ---- checking and repairing .plg files --------------------------------------------------------

// A cube the viewer reads as meant, and one fault per case put into it; each must be found on its
// line, and nothing else.
TEST(Check, EveryLenientReadingIsReportedOnItsLine) {
  const std::vector<std::string> clean = {
      "cube 8 12",  "-1 -1 -1",   "1 -1 -1",    "1 1 -1",     "-1 1 -1",    "-1 -1 1",    "1 -1 1",
      "1 1 1",      "-1 1 1",     "15 3 0 1 2", "15 3 0 2 3", "15 3 4 6 5", "15 3 4 7 6", "15 3 0 5 1",
      "15 3 0 4 5", "15 3 1 6 2", "15 3 1 5 6", "15 3 2 7 3", "15 3 2 6 7", "15 3 3 4 0", "15 3 3 7 4"};
  const auto text = [](const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& line : lines) t += line + "\r\n";
    return t;
  };
  ASSERT_EQ(checkPlgText(text(clean)).size(), 0u);
  EXPECT_EQ(checkPlgText("cube 8 12\n" + text(std::vector<std::string>(clean.begin() + 1, clean.end()))).size(), 0u)
      << "LF alone ends a line for the viewer too";

  const struct {
    int line;  // 1-based; changed to text
    std::string text;
    int reported;  // the line the finding names
    std::string says;
  } cases[] = {
      {2, "-1\t-1 -1", 2, "a tab, which the viewer does not take for a separator: it reads (-1, 0, -1)"},
      {3, "1 -1", 3, "holds 2 fields where x, y and z belong; the viewer reads (1, 0, -1)"},
      {3, "1 -1 -1 4", 3, "holds 4 fields"},
      {4, "1 1 -1,5", 4, "z \"-1,5\" is not a number; the viewer reads -1"},
      {4, "1 1e -1", 4, "y \"1e\" is not a number; the viewer reads 1"},
      {1, "cube 8.5 12", 1, "the point count 8.5 is not a whole number"},
      {1, "cube 8 0x0C", 1, "the face count \"0x0C\" is not a number; the viewer reads 0"},
      {1, "cube 40000 12", 1, "the point count 40000 is not in 1 to 32767: the viewer stops"},
      {1, "8 12", 1, "the header holds 2 fields"},
      {10, "15 4 0 1 2 3", 10, "a polygon of 4 corners; the viewer keeps three and warns"},
      {10, "15 3 0 1 2 3", 10, "4 corners listed where the count says 3"},
      {10, "15 3 0 1 2.5", 10, "corner 2.5 is not a whole number"},
      {10, "15 3 0 1 8", 10, "corner 8 names no point (0 to 7): the viewer stops"},
      {10, "15 3 0 2 2", 10, "names point 2 twice"},
      {10, "0x0F 3 0 1 2", 10, "the colour \"0x0F\" is not a number; the viewer reads 0"},
      {11, "15 3 0 3 2", 11, "runs the edge 2-0 the same way as the face on line 10"},
      // Point 7 moved onto point 3: the faces on lines 18 and 21 join them.
      {9, "-1 1 -1", 18, "corners 3 and 7 are points at the same place (-1, 1, -1): a face without area"},
      {11, "15 3 1 2 0", 11, "repeats the corners of the face on line 10, wound the same way"},
      {11, "15 3 2 1 0", 11, "repeats the corners of the face on line 10, wound the other way"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = clean;
    lines[static_cast<std::size_t>(c.line - 1)] = c.text;
    const std::vector<Finding> findings = checkPlgText(text(lines));
    const bool found = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
      return f.line == c.reported && f.message.find(c.says) != std::string::npos;
    });
    std::string all;
    for (const Finding& f : findings) all += std::to_string(f.line) + ": " + f.message + "\n";
    EXPECT_TRUE(found) << c.text << " should give line " << c.reported << ": " << c.says << "\nfound:\n" << all;
  }

  // Faults of the file as a whole.
  std::vector<std::string> flipped = clean;
  for (std::size_t i = 9; i < flipped.size(); ++i) {
    auto f = splitOnBlanks(flipped[i]);
    flipped[i] = f[0] + " 3 " + f[2] + " " + f[4] + " " + f[3];
  }
  const auto insideOut = checkPlgText(text(flipped));
  ASSERT_EQ(insideOut.size(), 1u);
  EXPECT_EQ(insideOut[0].line, 10);
  EXPECT_NE(insideOut[0].message.find("wound inside out"), std::string::npos) << insideOut[0].message;

  // The cube without its top (faces on lines 13 and 14), wound inwards: open, and seen from
  // outside it shows the backs of its faces.
  std::vector<std::string> lidless = flipped;
  lidless.erase(lidless.begin() + 11, lidless.begin() + 13);
  lidless[0] = "cube 8 10";
  const auto openInsideOut = checkPlgText(text(lidless));
  ASSERT_EQ(openInsideOut.size(), 1u);
  EXPECT_EQ(openInsideOut[0].line, 10);
  EXPECT_NE(openInsideOut[0].message.find("the open part of 10 faces on lines 10 to 19 is wound inside out"),
            std::string::npos)
      << openInsideOut[0].message;
  lidless = clean;
  lidless.erase(lidless.begin() + 11, lidless.begin() + 13);
  lidless[0] = "cube 8 10";
  EXPECT_EQ(checkPlgText(text(lidless)).size(), 0u);

  const auto shortFile = checkPlgText(text(std::vector<std::string>(clean.begin(), clean.end() - 2)));
  ASSERT_EQ(shortFile.size(), 1u);
  EXPECT_NE(shortFile[0].message.find("Input past end of file"), std::string::npos);

  const auto trailing = checkPlgText(text(clean) + "\r\n15 3 0 1 2\r\nmore\r\n");
  ASSERT_EQ(trailing.size(), 1u);
  EXPECT_EQ(trailing[0].line, 23);
  EXPECT_NE(trailing[0].message.find("does not read"), std::string::npos);

  EXPECT_NE(checkPlgText("").at(0).message.find("empty"), std::string::npos);
}

// A point with 20 faces: the tip of a cone of 20 triangles, wound alike.
TEST(Check, APointOfMoreThan19FacesIsReported) {
  std::ostringstream text;
  text << "fan 21 20\r\n0 0 0\r\n";
  for (int k = 0; k < 20; ++k) text << std::cos(k * 0.314159) << " " << std::sin(k * 0.314159) << " 1\r\n";
  for (int k = 0; k < 20; ++k) text << "15 3 0 " << 1 + k << " " << 1 + (k + 1) % 20 << "\r\n";
  const auto findings = checkPlgText(text.str());
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].line, 2);
  EXPECT_NE(findings[0].message.find("point 0 is a corner of 20 faces"), std::string::npos) << findings[0].message;
}

TEST_F(PlgconvertTest, CheckSaysCleanFaultsOrUnreadableByItsStatus) {
  EXPECT_EQ(runTool({"--check", std::string(VIEWER_SOURCE_DIR) + "/teapot.plg"}).status, 0);
  std::ofstream(dir() / "tabs.plg") << "tri 3 1\r\n0 0 0\r\n1\t0 0\r\n0 0 1\r\n15 3 0 1 2\r\n";
  const Outcome faults = runTool({"--check", "tabs.plg"});
  EXPECT_EQ(faults.status, 1);
  EXPECT_NE(faults.out.find("tabs.plg:3: a tab"), std::string::npos) << faults.out;
  EXPECT_EQ(runTool({"--check", "missing.plg"}).status, 2);
}

// Repairing: tabs as separators, quads split, the winding made to agree; then the check is clean.
// A field that holds no number cannot be repaired and stops with its line.
TEST_F(Fixture, APlgIsRepairedWhereItCanBe) {
  const std::string broken =
      "box\t8 6\r\n0 0 0\r\n1\t0 0\r\n1 1 0\r\n0 1 0\r\n0 0 1\r\n1 0 1\r\n1 1 1\r\n0 1 1\r\n"
      "15 4 0 1 2 3\r\n15 4 4 7 6 5\r\n15 4 0 4 5 1\r\n15 4 1 5 6 2\r\n15 4 2 6 7 3\r\n15 4 3 0 4 7\r\n";
  const Plg box = convertText("box.plg", broken);
  EXPECT_EQ(box.points.size(), 8u);
  EXPECT_EQ(box.triangles.size(), 12u);
  EXPECT_EQ(runTool({"--check", "out.plg"}).status, 0);

  std::ofstream(dir() / "garbage.plg") << "box 3 1\r\n0 0 0\r\n1 x 0\r\n0 1 0\r\n15 3 0 1 2\r\n";
  const Outcome garbage = runTool({"garbage.plg", "--out", "g.plg"});
  EXPECT_EQ(garbage.status, 2);
  EXPECT_NE(garbage.err.find("garbage.plg, line 3: \"x\" is not a number"), std::string::npos) << garbage.err;
  EXPECT_FALSE(fs::exists(dir() / "g.plg"));
}

// ---- the command line -------------------------------------------------------------------------

TEST(Options, CommandLinesTheToolCannotActOnAreRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"a.obj", "b.obj"},
      {"a.obj", "--frobnicate"},
      {"a.obj", "--out"},
      {"a.obj", "--faces", "0"},
      {"a.obj", "--faces", "32768"},
      {"a.obj", "--faces", "12k"},
      {"a.obj", "--up", "w"},
      {"a.obj", "--up", "+y", "--front", "-y"},
      {"a.obj", "--up", "z", "--front", "+z"},
      {"a.obj", "--out", "x.plg", "--out", "y.plg"},
      {"--check", "a.plg", "b.obj"},
      {"--check", "a.plg", "--force"},
      {"--check", "a.plg", "--flip"},
      {"a.plg", "--up", "+z"},
  };
  for (const auto& args : refused) EXPECT_THROW(parseArguments(args), UsageError) << testing::PrintToString(args);

  const Options plain = parseArguments({"bunny.ply"});
  EXPECT_EQ(plain.out, "teapot.plg");
  EXPECT_FALSE(plain.faces || plain.up || plain.force);
  const Options zUp = parseArguments({"part.stl", "--up", "+z", "--faces", "500", "--force"});
  EXPECT_EQ(orientationFor(zUp).up, (Axis{2, 1}));
  EXPECT_EQ(orientationFor(zUp).front, (Axis{1, -1}));
  EXPECT_TRUE(parseArguments({"a.plg", "--flip"}).flip);

  // The axes each format sets, unless given: Quake's models and their heirs face +x.
  const struct {
    std::vector<std::string> args;
    Axis up, front;
  } axes[] = {
      {{"pig.obj"}, {1, 1}, {2, 1}},
      {{"engine.GLB"}, {1, 1}, {2, 1}},
      {{"part.stl"}, {1, 1}, {2, 1}},
      {{"sydney.md2"}, {1, 1}, {0, 1}},
      {{"dir.md2/pig.obj"}, {1, 1}, {2, 1}},
      {{"fixit.IQM"}, {1, 1}, {0, 1}},
      {{"tank.md3", "--front", "-x"}, {1, 1}, {0, -1}},
      {{"tank.md3", "--up", "+z"}, {2, 1}, {1, -1}},
      {{"old.plg"}, {1, 1}, {2, 1}},
  };
  for (const auto& c : axes) {
    const Orientation o = orientationFor(parseArguments(c.args));
    EXPECT_EQ(o.up, c.up) << testing::PrintToString(c.args);
    EXPECT_EQ(o.front, c.front) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(*zUp.faces, 500u);
  EXPECT_TRUE(zUp.force);
}

TEST_F(PlgconvertTest, UsageErrorsAndHelp) {
  const Outcome help = runTool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: plgconvert MODEL"), std::string::npos);
  const Outcome wrong = runTool({"--faces", "0", "a.obj"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("--faces takes a whole number from 1 to 32767"), std::string::npos) << wrong.err;
  EXPECT_NE(wrong.err.find("usage:"), std::string::npos);
}

}  // namespace
