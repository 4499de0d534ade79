// What one import may take: the contained process's limits and the model's budgets. The man page
// gives the same figures; a model past any of them is refused with a message that names it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sv::plgconvert {

inline constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// The process the import library runs in.
struct ContainLimits {
  std::uint64_t addressSpace = 3072 * MiB;  // everything the process maps, its stack included
  unsigned cpuSeconds = 60;
  unsigned wallSeconds = 120;
  std::size_t stackBytes = 512 * MiB;  // the library recurses once per level of a node tree or JSON array
  std::uint64_t resultBytes = 1024 * MiB;
};

// The model, counted before anything is triangulated, welded or simplified.
inline constexpr std::size_t mostNodeDepth = 1000;
inline constexpr std::size_t mostPlacements = 100000;
inline constexpr std::size_t mostPoints = 20000000;
inline constexpr std::size_t mostTriangles = 20000000;
// Splitting a polygon into triangles takes time that grows with the square of its corners.
inline constexpr std::size_t mostPolygonCorners = 10000;
inline constexpr std::uint64_t mostCornerWork = 400000000;  // the sum of the squares of the polygons' corners

// The files the import reads.
inline constexpr std::uint64_t mostFileBytes = 1024 * MiB;
inline constexpr std::uint64_t mostReadBytes = 2048 * MiB;     // all files of one model together
inline constexpr std::uint64_t mostUnpackedBytes = 256 * MiB;  // what a zip archive's entries unpack to

}  // namespace sv::plgconvert
