// Which side of each part the world sees: the model drawn from a fixed set of directions all round
// it, each view an orthographic depth buffer, every sample counted for the part it lands on as seen
// from that part's front or back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct SidesSeen {
  std::uint64_t front = 0;  // samples that meet the side the corners run counter-clockwise on
  std::uint64_t back = 0;
};

// The views come in opposite pairs sampled on one grid mirrored, so a lone flat sheet is seen as
// much from either side. partOf gives each triangle's part, below parts.
std::vector<SidesSeen> sidesSeen(const TriangleMesh& mesh, const std::vector<std::size_t>& partOf, std::size_t parts);

// Opposite pairs of views, and samples across the model's bounding sphere in each.
inline constexpr int viewPairs = 128;
inline constexpr int viewResolution = 160;

}  // namespace sv::plgconvert
