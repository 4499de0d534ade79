// Welding points that agree in position within a tolerance: quantise onto a grid, then remap each
// point to a representative found among the 27 cells around it.
#include "tools/plgconvert/weld.h"

#include <cmath>
#include <unordered_map>

#include "tools/plgconvert/mesh_cleanup.h"

namespace sv::plgconvert {

namespace {

using Cell = std::array<std::int64_t, 3>;

struct CellHash {
  std::size_t operator()(const Cell& c) const {
    auto h = static_cast<std::uint64_t>(c[0]);
    h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(c[1]);
    return static_cast<std::size_t>(h * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(c[2]));
  }
};

bool within(const Point& a, const Point& b, double tolerance) {
  return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance && std::abs(a[2] - b[2]) <= tolerance;
}

}  // namespace

WeldResult weldPoints(TriangleMesh& mesh, double size) {
  WeldResult result;
  dropUnusedPoints(mesh);
  result.pointsBefore = mesh.points.size();
  result.tolerance = weldFraction * size;
  const Bounds bounds = boundsOfUsedPoints(mesh);

  // Cells as wide as the tolerance, counted from the box's corner so that the cell numbers stay
  // small (at most 1 / weldFraction) wherever the model sits. A point within the tolerance of
  // another lies in the same cell or one of its neighbours.
  const double cellWidth = result.tolerance > 0 ? result.tolerance : 1.0;
  const auto cellOf = [&](const Point& p) {
    Cell c{};
    for (int k = 0; k < 3; ++k) c[k] = static_cast<std::int64_t>(std::floor((p[k] - bounds.min[k]) / cellWidth));
    return c;
  };

  std::unordered_map<Cell, std::vector<std::uint32_t>, CellHash> representatives;
  std::vector<std::uint32_t> weldedTo(mesh.points.size());
  std::vector<Point> kept;
  for (std::size_t v = 0; v < mesh.points.size(); ++v) {
    const Point& p = mesh.points[v];
    const Cell home = cellOf(p);
    std::uint32_t found = static_cast<std::uint32_t>(-1);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto cell = representatives.find({home[0] + dx, home[1] + dy, home[2] + dz});
          if (cell == representatives.end()) continue;
          for (const std::uint32_t r : cell->second) {
            if (r < found && within(kept[r], p, result.tolerance)) found = r;
          }
        }
      }
    }
    if (found == static_cast<std::uint32_t>(-1)) {
      found = static_cast<std::uint32_t>(kept.size());
      kept.push_back(p);
      representatives[home].push_back(found);
    }
    weldedTo[v] = found;
  }

  for (Triangle& t : mesh.triangles)
    for (std::uint32_t& v : t) v = weldedTo[v];
  mesh.points = std::move(kept);
  result.pointsAfter = mesh.points.size();
  return result;
}

}  // namespace sv::plgconvert
