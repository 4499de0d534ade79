// Consistent winding per part, by a walk across the shared edges.
#include "tools/plgconvert/orient.h"

#include <algorithm>
#include <cmath>
#include <queue>

#include "tools/plgconvert/visibility.h"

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
  // The runs of uses of edges that a few faces share (beyond that, no part hangs on another there).
  constexpr std::size_t fewFaces = 8;
  std::vector<std::pair<std::size_t, std::size_t>> manyFaces;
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
      if (j - i > 2) {
        ++result.edgesOfManyFaces;
        if (j - i <= fewFaces) manyFaces.push_back({i, j});
      }
    }
    i = j;
  }

  constexpr auto unvisited = static_cast<std::size_t>(-1);
  result.partOf.assign(nFaces, unvisited);
  std::vector<bool> turn(nFaces, false);
  std::vector<std::uint32_t> startOf;
  for (std::uint32_t start = 0; start < nFaces; ++start) {
    if (result.partOf[start] != unvisited) continue;
    const std::size_t part = result.parts++;
    startOf.push_back(start);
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
  }

  // Every part wound alike within itself, each as its first face runs.
  TriangleMesh alike{mesh.points, mesh.triangles};
  for (std::size_t f = 0; f < nFaces; ++f) {
    if (turn[f]) std::swap(alike.triangles[f][1], alike.triangles[f][2]);
  }
  std::vector<double> volume(result.parts, 0.0), turnedArea(result.parts, 0.0), keptArea(result.parts, 0.0);
  for (std::size_t f = 0; f < nFaces; ++f) {
    const std::size_t part = result.partOf[f];
    (turn[f] ? turnedArea : keptArea)[part] += areaOf(mesh, mesh.triangles[f]);
    if (result.partClosed[part]) {
      const Triangle& t = alike.triangles[f];
      const Point& o = mesh.points[mesh.triangles[startOf[part]][0]];
      volume[part] += volumeTerm(o, mesh.points[t[0]], mesh.points[t[1]], mesh.points[t[2]]);
    }
  }
  const bool anyOpen = result.closedParts < result.parts;
  const std::vector<SidesSeen> seen =
      anyOpen ? sidesSeen(alike, result.partOf, result.parts) : std::vector<SidesSeen>(result.parts);

  enum class Decided { no, yes };
  std::vector<bool> turnAll(result.parts, false);
  std::vector<Decided> decided(result.parts, Decided::no);
  for (std::size_t part = 0; part < result.parts; ++part) {
    if (result.partClosed[part]) {
      // Outwards: the volume the fronts enclose, by the right-hand rule, must be positive.
      turnAll[part] = volume[part] < 0;
      decided[part] = Decided::yes;
      continue;
    }
    const double front = static_cast<double>(seen[part].front), back = static_cast<double>(seen[part].back);
    if (front + back >= seenSamples && std::abs(front - back) > 2 * seenMargin * (front + back)) {
      turnAll[part] = back > front;
      decided[part] = Decided::yes;
      ++result.seenParts;
    }
  }
  // The rest have no outside of their own. One that meets decided parts along edges of a few faces
  // keeps the winding it has beside them in the source: it turns if most of them turned (a fin on
  // a surface the source has inside out). Round by round, so that the decision spreads; each use
  // of such an edge by a decided part is looked at once.
  const auto turnedFromSource = [&](std::size_t part) { return turnAll[part] != (turnedArea[part] > keptArea[part]); };
  std::vector<std::vector<std::size_t>> edgesOf(result.parts);  // per part, one entry per use
  for (std::size_t e = 0; e < manyFaces.size(); ++e) {
    for (std::size_t k = manyFaces[e].first; k < manyFaces[e].second; ++k) {
      edgesOf[result.partOf[uses[k].face]].push_back(e);
    }
  }
  std::vector<long> votes(result.parts, 0);
  std::vector<std::size_t> frontier;
  for (std::size_t part = 0; part < result.parts; ++part) {
    if (decided[part] == Decided::yes) frontier.push_back(part);
  }
  while (!frontier.empty()) {
    std::vector<std::size_t> reached;
    for (const std::size_t q : frontier) {
      for (const std::size_t e : edgesOf[q]) {
        for (std::size_t k = manyFaces[e].first; k < manyFaces[e].second; ++k) {
          const std::size_t p = result.partOf[uses[k].face];
          if (decided[p] == Decided::yes) continue;
          votes[p] += turnedFromSource(q) ? 1 : -1;
          reached.push_back(p);
        }
      }
    }
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    frontier.clear();
    for (const std::size_t part : reached) {
      if (votes[part] == 0) continue;
      const bool source = turnedArea[part] > keptArea[part];
      turnAll[part] = votes[part] > 0 ? !source : source;
      frontier.push_back(part);
      ++result.besideParts;
    }
    for (const std::size_t part : frontier) decided[part] = Decided::yes;
  }
  for (std::size_t part = 0; part < result.parts; ++part) {
    if (decided[part] == Decided::yes) continue;
    // Seen alike from both sides, or hidden, and alone: the source's winding, as most of its area has it.
    turnAll[part] = turnedArea[part] > keptArea[part];
    ++result.sourceParts;
  }
  for (std::size_t f = 0; f < nFaces; ++f) {
    if (turn[f] != turnAll[result.partOf[f]]) {
      std::swap(mesh.triangles[f][1], mesh.triangles[f][2]);
      ++result.facesTurned;
    }
  }
  return result;
}

std::string describe(const OrientResult& result) {
  const auto plural = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text = plural(result.parts, "part", "parts") + " (" + std::to_string(result.closedParts) +
                     " closed, facing outwards; " + std::to_string(result.seenParts) +
                     " open, facing the side seen from outside; " + std::to_string(result.besideParts) +
                     " without an outside, wound with the parts they meet; " + std::to_string(result.sourceParts) +
                     " without an outside, as the source winds them): " + plural(result.facesTurned, "face", "faces") +
                     " turned";
  if (result.conflicts > 0) {
    text += ", " + plural(result.conflicts, "edge", "edges") + " where the winding cannot agree";
  }
  if (result.edgesOfManyFaces > 0) {
    text += ", " + plural(result.edgesOfManyFaces, "edge", "edges") + " of more than two faces";
  }
  return text;
}

void flipFaces(std::vector<Triangle>& triangles) {
  for (Triangle& t : triangles) std::swap(t[1], t[2]);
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
