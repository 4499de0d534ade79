// Reading a model of any format the import library knows into one triangle mesh.
#pragma once

#include <cstddef>
#include <string>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct ImportedModel {
  TriangleMesh mesh;                // every placement of every mesh, in the scene's coordinates
  std::size_t meshes = 0;           // meshes of the file that hold triangles
  std::size_t placements = 0;       // times a node places one of those meshes
  std::size_t mirrored = 0;         // placements whose transform mirrors (their corners are reversed)
  std::size_t pointPrimitives = 0;  // points dropped: point primitives, vertices of meshes without faces
  std::size_t linePrimitives = 0;   // lines dropped
};

// Triangulates, applies the node transforms and merges all meshes. Throws ConvertError, naming the
// file, when it is missing or unreadable, damaged, or the library cannot read it (with the library's
// message).
// A model without triangles is returned as such; the caller decides what to say.
ImportedModel importModel(const std::string& path);

}  // namespace sv::plgconvert
