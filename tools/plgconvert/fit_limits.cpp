// Simplification to the viewer's limits, through the mesh optimisation library.
#include "tools/plgconvert/fit_limits.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <string>

#include "tools/plgconvert/mesh_cleanup.h"

namespace sv::plgconvert {

namespace {

// Whatever deformation it takes: the counts are a hard limit, the error is reported.
constexpr float anyError = 1.0f;
constexpr int attempts = 16;

struct Simplified {
  TriangleMesh mesh;
  float error = 0;
  bool sloppy = false;
};

Simplified simplifyTo(const TriangleMesh& mesh, std::size_t faceTarget, double size) {
  // Single precision is what the simplifier takes; relative to the box's corner, so that a model far
  // from the origin keeps its digits.
  const Bounds bounds = boundsOfUsedPoints(mesh);
  std::vector<float> positions;
  positions.reserve(mesh.points.size() * 3);
  for (const Point& p : mesh.points) {
    for (int k = 0; k < 3; ++k) positions.push_back(static_cast<float>(p[k] - bounds.min[k]));
  }
  std::vector<unsigned> indices;
  indices.reserve(mesh.triangles.size() * 3);
  for (const Triangle& t : mesh.triangles) indices.insert(indices.end(), t.begin(), t.end());

  std::vector<unsigned> out(indices.size());
  Simplified result;
  const std::size_t targetIndices = faceTarget * 3;
  std::size_t count = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), mesh.points.size(),
                                       sizeof(float) * 3, targetIndices, anyError, 0, &result.error);
  if (count > targetIndices) {
    // Borders and the topology held it back; the grid simplifier gets to any count.
    result.sloppy = true;
    count = meshopt_simplifySloppy(out.data(), indices.data(), indices.size(), positions.data(), mesh.points.size(),
                                   sizeof(float) * 3, targetIndices, anyError, &result.error);
  }
  result.mesh.points = mesh.points;
  for (std::size_t i = 0; i + 2 < count; i += 3) result.mesh.triangles.push_back({out[i], out[i + 1], out[i + 2]});
  DroppedFaces dropped;
  dropDegenerate(result.mesh, size, dropped);
  dropUnusedPoints(result.mesh);
  return result;
}

}  // namespace

FitResult fitToLimits(TriangleMesh& mesh, std::size_t faceTarget, std::size_t pointLimit, double size) {
  FitResult result;
  result.facesBefore = result.facesAfter = mesh.triangles.size();
  result.pointsBefore = result.pointsAfter = mesh.points.size();
  if (mesh.triangles.size() <= faceTarget && mesh.points.size() <= pointLimit) return result;

  // What is asked of the simplifier moves until the result fits: lower when too many points are
  // left for the faces (in proportion, always from the original mesh), higher when the grid
  // simplifier overshoots to nothing, by halving the interval once both ends are known.
  std::size_t request = std::min(faceTarget, mesh.triangles.size());
  std::size_t tooFew = 0, tooMany = 0;  // requests known to give no face, or too many points or faces
  for (int attempt = 0; attempt < attempts && request > tooFew && (tooMany == 0 || request < tooMany); ++attempt) {
    Simplified simplified = simplifyTo(mesh, request, size);
    const std::size_t faces = simplified.mesh.triangles.size();
    const std::size_t points = simplified.mesh.points.size();
    if (faces > 0 && faces <= faceTarget && points <= pointLimit) {
      result.simplified = true;
      result.sloppy = simplified.sloppy;
      result.error = simplified.error;
      result.facesAfter = faces;
      result.pointsAfter = points;
      mesh = std::move(simplified.mesh);
      return result;
    }
    if (faces == 0) {
      tooFew = request;
      request = tooMany == 0 ? std::min(request * 2, mesh.triangles.size()) : (tooFew + tooMany) / 2;
      if (request == tooFew) break;
    } else {
      tooMany = request;
      const double shrink = points > pointLimit ? static_cast<double>(pointLimit) / static_cast<double>(points) : 1.0;
      const auto lowered = static_cast<std::size_t>(static_cast<double>(std::min(request, faces)) * shrink * 0.97);
      request = std::max(std::min(lowered, request - 1), (tooFew + tooMany) / 2);
    }
  }
  const auto count = [](std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  throw ConvertError("cannot simplify " + count(mesh.triangles.size(), "face") + " and " +
                     count(mesh.points.size(), "point") + " to at most " + count(faceTarget, "face") + " and " +
                     count(pointLimit, "point"));
}

}  // namespace sv::plgconvert
