// Consistent winding per part, by a walk across the shared edges.
#include "tools/plgconvert/orient.h"

#include <algorithm>
#include <cmath>
#include <queue>

namespace sv::plgconvert {

namespace {

struct EdgeUse {
  std::uint64_t key;  // the two points, smaller first
  std::uint32_t face;
  bool forward;  // the face runs the edge from the smaller point to the larger
};

double areaOf(const TriangleMesh& mesh, const Triangle& t) {
  const Point& a = mesh.points[t[0]];
  const Point& b = mesh.points[t[1]];
  const Point& c = mesh.points[t[2]];
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  return std::sqrt(nx * nx + ny * ny + nz * nz) / 2;
}

// Six times the signed volume of the tetrahedron o, a, b, c.
double volumeTerm(const Point& o, const Point& a, const Point& b, const Point& c) {
  const double ax = a[0] - o[0], ay = a[1] - o[1], az = a[2] - o[2];
  const double bx = b[0] - o[0], by = b[1] - o[1], bz = b[2] - o[2];
  const double cx = c[0] - o[0], cy = c[1] - o[1], cz = c[2] - o[2];
  return ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
}

}  // namespace

OrientResult orientParts(TriangleMesh& mesh) {
  const std::size_t nFaces = mesh.triangles.size();
  std::vector<EdgeUse> uses;
  uses.reserve(nFaces * 3);
  for (std::uint32_t f = 0; f < nFaces; ++f) {
    const Triangle& t = mesh.triangles[f];
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = t[k], b = t[(k + 1) % 3];
      const std::uint64_t key = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
      uses.push_back({key, f, a < b});
    }
  }
  std::sort(uses.begin(), uses.end(),
            [](const EdgeUse& x, const EdgeUse& y) { return x.key != y.key ? x.key < y.key : x.face < y.face; });

  // Neighbours across edges of exactly two faces; same: both run the edge the same way, so one of
  // them must turn for the two to agree.
  struct Link {
    std::uint32_t other;
    bool same;
  };
  std::vector<std::vector<Link>> links(nFaces);
  std::vector<bool> onBorder(nFaces, false);
  OrientResult result;
  for (std::size_t i = 0; i < uses.size();) {
    std::size_t j = i;
    while (j < uses.size() && uses[j].key == uses[i].key) ++j;
    if (j - i == 2) {
      const bool same = uses[i].forward == uses[i + 1].forward;
      links[uses[i].face].push_back({uses[i + 1].face, same});
      links[uses[i + 1].face].push_back({uses[i].face, same});
    } else {
      // A border edge, or one that more than two faces share: the part is not closed there.
      for (std::size_t k = i; k < j; ++k) onBorder[uses[k].face] = true;
      if (j - i > 2) ++result.edgesOfManyFaces;
    }
    i = j;
  }

  constexpr auto unvisited = static_cast<std::size_t>(-1);
  result.partOf.assign(nFaces, unvisited);
  std::vector<bool> turn(nFaces, false);
  for (std::uint32_t start = 0; start < nFaces; ++start) {
    if (result.partOf[start] != unvisited) continue;
    const std::size_t part = result.parts++;
    std::vector<std::uint32_t> faces{start};
    std::queue<std::uint32_t> next;
    next.push(start);
    result.partOf[start] = part;
    bool closed = true;
    std::size_t conflicts = 0;
    while (!next.empty()) {
      const std::uint32_t f = next.front();
      next.pop();
      closed = closed && !onBorder[f];
      for (const Link& link : links[f]) {
        const bool wanted = turn[f] != link.same;
        if (result.partOf[link.other] == unvisited) {
          result.partOf[link.other] = part;
          turn[link.other] = wanted;
          faces.push_back(link.other);
          next.push(link.other);
        } else if (turn[link.other] != wanted && f < link.other) {
          ++conflicts;  // counted from one side of the edge only
        }
      }
    }
    result.conflicts += conflicts;
    closed = closed && conflicts == 0;
    result.partClosed.push_back(closed);
    if (closed) ++result.closedParts;

    bool turnAll = false;
    if (closed) {
      // Outwards: the volume the fronts enclose, by the right-hand rule, must be positive.
      double volume = 0;
      const Point& o = mesh.points[mesh.triangles[start][0]];
      for (const std::uint32_t f : faces) {
        Triangle t = mesh.triangles[f];
        if (turn[f]) std::swap(t[1], t[2]);
        volume += volumeTerm(o, mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]]);
      }
      turnAll = volume < 0;
    } else {
      // Open: the source's winding, as most of the part's area has it.
      double turnedArea = 0, keptArea = 0;
      for (const std::uint32_t f : faces) (turn[f] ? turnedArea : keptArea) += areaOf(mesh, mesh.triangles[f]);
      turnAll = turnedArea > keptArea;
    }
    for (const std::uint32_t f : faces) {
      if (turn[f] != turnAll) {
        std::swap(mesh.triangles[f][1], mesh.triangles[f][2]);
        ++result.facesTurned;
      }
    }
  }
  return result;
}

std::vector<double> signedVolumes(const TriangleMesh& mesh, const OrientResult& parts) {
  std::vector<double> volumes(parts.parts, 0.0);
  std::vector<const Point*> origin(parts.parts, nullptr);
  for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
    const std::size_t part = parts.partOf[f];
    if (!parts.partClosed[part]) continue;
    const Triangle& t = mesh.triangles[f];
    if (origin[part] == nullptr) origin[part] = &mesh.points[t[0]];
    volumes[part] += volumeTerm(*origin[part], mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]]);
  }
  return volumes;
}

}  // namespace sv::plgconvert
