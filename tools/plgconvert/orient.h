// Winding: neighbours agree across every shared edge, closed parts face outwards, open surfaces keep
// the winding most of their area has in the source. All in the source's own right-handed axes, where
// a face's front is the side its corners run counter-clockwise on.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct OrientResult {
  std::size_t parts = 0;             // pieces joined through edges that exactly two faces share
  std::size_t closedParts = 0;       // parts without a border, turned so that their fronts face outwards
  std::size_t facesTurned = 0;       // faces whose corners were reversed
  std::size_t conflicts = 0;         // shared edges the winding cannot agree on (a one-sided surface)
  std::size_t edgesOfManyFaces = 0;  // edges that more than two faces share; the winding is not carried over
  std::vector<std::size_t> partOf;   // for each face, its part
  std::vector<bool> partClosed;      // for each part
};

OrientResult orientParts(TriangleMesh& mesh);

// Six times the signed volume each closed part encloses, by the right-hand rule of its corners
// (positive when the fronts face outwards); 0 for open parts.
std::vector<double> signedVolumes(const TriangleMesh& mesh, const OrientResult& parts);

}  // namespace sv::plgconvert
