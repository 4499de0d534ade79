// Dropping faces and points the viewer should not be given.
#include "tools/plgconvert/mesh_cleanup.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace sv::plgconvert {

namespace {

// Cleans a triangle mesh in place, faces first and points after. Coordinates that are not finite
// have to go before the bounds are taken, because an infinite extent makes the area threshold
// infinite and good faces would be dropped. The face passes leave the point list alone, so
// dropUnusedPoints belongs last, when the surviving faces are known. Repeated faces are found in a
// hash set of corner triples, sorted first because hash and equality both depend on the order.
struct CornerSetHash {
  std::size_t operator()(const Triangle& t) const {
    std::size_t h = t[0];
    h = h * 0x9E3779B97F4A7C15ull + t[1];
    return h * 0x9E3779B97F4A7C15ull + t[2];
  }
};

Triangle sorted(Triangle t) {
  std::sort(t.begin(), t.end());
  return t;
}

Point minus(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

double Bounds::size() const { return std::max({max[0] - min[0], max[1] - min[1], max[2] - min[2]}); }

// A mesh without faces gives a box of zeros, so its size is 0 too.
Bounds boundsOfUsedPoints(const TriangleMesh& mesh) {
  Bounds bounds;
  bool first = true;
  for (const Triangle& t : mesh.triangles) {
    for (const std::uint32_t v : t) {
      const Point& p = mesh.points[v];
      for (int k = 0; k < 3; ++k) {
        bounds.min[k] = first ? p[k] : std::min(bounds.min[k], p[k]);
        bounds.max[k] = first ? p[k] : std::max(bounds.max[k], p[k]);
      }
      // Cleared only after all three axes, so that the first point sets each of them instead of
      // being compared with the starting zeros.
      first = false;
    }
  }
  return bounds;
}

std::size_t dropNotFinite(TriangleMesh& mesh) {
  const auto finite = [&](std::uint32_t v) {
    const Point& p = mesh.points[v];
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  };
  const std::size_t before = mesh.triangles.size();
  std::erase_if(mesh.triangles, [&](const Triangle& t) { return !(finite(t[0]) && finite(t[1]) && finite(t[2])); });
  return before - mesh.triangles.size();
}

void dropDegenerate(TriangleMesh& mesh, double size, DroppedFaces& dropped) {
  // For size 2 this is 4e-12, so a face goes when twice its area is at most 8e-12.
  const double smallest = zeroAreaFraction * size * size;
  std::unordered_set<Triangle, CornerSetHash> seen;
  std::vector<Triangle> kept;
  kept.reserve(mesh.triangles.size());
  for (const Triangle& t : mesh.triangles) {
    // Tested before the area, which would be zero here as well, so that a collapsed face counts as
    // repeated.
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      ++dropped.repeated;
      continue;
    }
    const Point a = minus(mesh.points[t[1]], mesh.points[t[0]]);
    const Point b = minus(mesh.points[t[2]], mesh.points[t[0]]);
    const Point n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // Twice the area; a face on a line has exactly zero whatever the size.
    const double doubleArea = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (doubleArea == 0 || doubleArea <= 2 * smallest) {
      ++dropped.zeroArea;
      continue;
    }
    // Corners 7, 2, 5 and 5, 2, 7 both sort to 2, 5, 7. The earlier face stays, with its own
    // winding.
    if (!seen.insert(sorted(t)).second) {
      ++dropped.duplicates;
      continue;
    }
    kept.push_back(t);
  }
  mesh.triangles = std::move(kept);
}

std::size_t dropUnusedPoints(TriangleMesh& mesh) {
  constexpr auto unused = static_cast<std::uint32_t>(-1);
  std::vector<std::uint32_t> renumbered(mesh.points.size(), unused);
  for (const Triangle& t : mesh.triangles)
    for (const std::uint32_t v : t) renumbered[v] = 0;
  std::vector<Point> points;
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    if (renumbered[v] == unused) continue;
    // With five points and faces that use 0, 2 and 4, those become 0, 1 and 2, and two points are
    // removed.
    renumbered[v] = static_cast<std::uint32_t>(points.size());
    points.push_back(mesh.points[v]);
  }
  const std::size_t removed = mesh.points.size() - points.size();
  mesh.points = std::move(points);
  for (Triangle& t : mesh.triangles)
    for (std::uint32_t& v : t) v = renumbered[v];
  return removed;
}

}  // namespace sv::plgconvert
