// Winding: neighbours agree across every shared edge, closed parts face outwards by the volume they
// enclose, open parts show the side that views from all round the model see more; a part seen about
// as much from either side (a lone sheet), or not at all, keeps the winding most of its area has in
// the source. All in the source's own right-handed axes, where a face's front is the side its
// corners run counter-clockwise on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct OrientResult {
  std::size_t parts = 0;        // pieces joined through edges that exactly two faces share
  std::size_t closedParts = 0;  // parts without a border, turned so that their fronts face outwards
  std::size_t seenParts = 0;    // open parts turned to the side seen more from outside
  std::size_t besideParts = 0;  // open parts seen alike from both sides, or hidden, turned with the parts they meet
  std::size_t sourceParts = 0;  // the like of those that meet none, as the source winds them
  std::size_t facesTurned = 0;  // faces whose corners were reversed
  std::size_t conflicts = 0;    // shared edges the winding cannot agree on (a one-sided surface)
  std::size_t edgesOfManyFaces = 0;  // edges that more than two faces share; the winding is not carried over
  std::vector<std::size_t> partOf;   // for each face, its part
  std::vector<bool> partClosed;      // for each part
};

OrientResult orientParts(TriangleMesh& mesh);

// The side seen more must have more than this share of a part's samples, beyond one half, to decide,
// out of at least seenSamples: fewer are too few for a direction to matter.
inline constexpr double seenMargin = 0.05;
inline constexpr std::uint64_t seenSamples = 16;

// "54 parts (2 closed, facing outwards; ...): 3 faces turned, ..." for the tool's report.
std::string describe(const OrientResult& result);

// Every face reversed, for a model whose author meant the other side.
void flipFaces(std::vector<Triangle>& triangles);

// Six times the signed volume each closed part encloses, by the right-hand rule of its corners
// (positive when the fronts face outwards); 0 for open parts.
std::vector<double> signedVolumes(const TriangleMesh& mesh, const OrientResult& parts);

}  // namespace sv::plgconvert
