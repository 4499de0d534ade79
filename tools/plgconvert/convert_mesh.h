// The steps from an imported mesh to the viewer's object: weld, drop, simplify, orient, place.
// Free of the import library, so that the web page runs the very same steps on what the library's
// WebAssembly build reads.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/plgconvert/convert.h"
#include "tools/plgconvert/model_import.h"

namespace sv::plgconvert {

std::string plural(std::size_t n, const std::string& one, const std::string& many);

// Reports what the import read, one line to log, and hands on its mesh. Throws ConvertError, naming
// the model, when it holds no triangle.
TriangleMesh takeImported(ImportedModel&& model, const std::string& path, std::ostream& log);

// The steps after reading, one line each to log. Throws ConvertError naming settings.model.
Converted convertMesh(TriangleMesh mesh, const ConvertSettings& settings, std::ostream& log);

}  // namespace sv::plgconvert
