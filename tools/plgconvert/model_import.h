// Reading a model of any format the import library knows into one triangle mesh.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/plgconvert/import_limits.h"
#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct ImportedModel {
  TriangleMesh mesh;                // every placement of every mesh, in the scene's coordinates
  std::size_t meshes = 0;           // meshes of the file that hold triangles
  std::size_t placements = 0;       // times a node places one of those meshes
  std::size_t mirrored = 0;         // placements whose transform mirrors (their corners are reversed)
  std::size_t pointPrimitives = 0;  // points dropped: point primitives, vertices of meshes without faces
  std::size_t linePrimitives = 0;   // lines dropped
  std::vector<std::string> notes;   // files the model names that were not read, and why
};

// Triangulates, applies the node transforms and merges all meshes. The library runs in a child
// process under limits (runContained) and reads through FolderIOSystem only. Throws ConvertError,
// naming the file, when it is missing, not a regular file or unreadable, damaged, past a budget of
// import_limits.h, or the library cannot read it (with the library's message, unless the model
// referenced other files, which are then only named), and when the child crashes or runs out of
// memory, stack or time.
// A model without triangles is returned as such; the caller decides what to say.
ImportedModel importModel(const std::string& path, const ContainLimits& limits = {});

}  // namespace sv::plgconvert
