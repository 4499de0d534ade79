// The conversion: the model read, by the import library or as an object file, then the shared steps.
#include "tools/plgconvert/convert.h"

#include "tools/plgconvert/convert_mesh.h"
#include "tools/plgconvert/model_import.h"
#include "tools/plgconvert/options.h"
#include "tools/plgconvert/plg_read.h"
#include "tools/plgconvert/plg_text.h"

namespace sv::plgconvert {

namespace {

// Picks the reader by isPlgFile, the object file reader or the import library, and passes the
// mesh, which has at least one triangle or readModel would have thrown, on to convertMesh.
TriangleMesh readModel(const std::string& path, std::ostream& log) {
  if (isPlgFile(path)) {
    PlgInput input = readPlgForRepair(readWholeFile(path), path);
    log << "plgconvert: read " << path << ": " << plural(input.mesh.points.size(), "point", "points") << ", "
        << plural(input.mesh.triangles.size(), "triangle", "triangles") << " (" << input.polygons
        << " polygons split into triangles, " << input.notFaces << " faces of fewer than 3 corners dropped)\n";
    // Checked after the log line, whose count of dropped faces can explain why nothing is left.
    if (input.mesh.triangles.empty()) throw ConvertError(path + ": no triangles; nothing written");
    // A member of a local is not moved on return by itself; without std::move the mesh would be
    // copied.
    return std::move(input.mesh);
  }
  return takeImported(importModel(path), path, log);
}

}  // namespace

Converted convertModel(const ConvertSettings& settings, std::ostream& log) {
  return convertMesh(readModel(settings.model, log), settings, log);
}

}  // namespace sv::plgconvert
