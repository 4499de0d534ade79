// Reading an object file to repair it: blanks and tabs both separate, polygons are split into
// triangles, and what cannot be told (a field without a number, a corner naming no point) stops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct PlgInput {
  TriangleMesh mesh;         // read back into source axes: +y up, the front along +z
  std::size_t polygons = 0;  // faces of more than three corners, split into triangles
  std::size_t notFaces = 0;  // "faces" of fewer than three corners, dropped
};

// Throws ConvertError naming the file and line.
PlgInput readPlgForRepair(std::string_view text, const std::string& path);

}  // namespace sv::plgconvert
