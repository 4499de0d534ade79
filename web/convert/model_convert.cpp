// plgconvert's steps after reading, for the page: the mesh the import library's WebAssembly build
// read (walked by web/model_import.js) becomes the object file's text, with the lines plgconvert prints.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "tools/plgconvert/convert_mesh.h"
#include "tools/plgconvert/plg_write.h"

namespace {

std::string text, log, error;

}  // namespace

// Status 0 with the text in page_text, else 2 with the message, which names the model, in page_error;
// page_log holds the steps' lines either way.
extern "C" EMSCRIPTEN_KEEPALIVE int page_convert(const char* name, const double* points, std::size_t pointCount,
                                                 const std::uint32_t* corners, std::size_t triangleCount,
                                                 std::size_t meshes, std::size_t placements, std::size_t mirrored,
                                                 std::size_t pointPrimitives, std::size_t linePrimitives) {
  using namespace sv::plgconvert;
  std::ostringstream steps;
  text.clear();
  error.clear();
  int status = 0;
  try {
    ImportedModel model;
    model.meshes = meshes;
    model.placements = placements;
    model.mirrored = mirrored;
    model.pointPrimitives = pointPrimitives;
    model.linePrimitives = linePrimitives;
    model.mesh.points.resize(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i)
      model.mesh.points[i] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
    model.mesh.triangles.resize(triangleCount);
    for (std::size_t i = 0; i < triangleCount; ++i) {
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t corner = corners[3 * i + k];
        if (corner >= pointCount)
          throw ConvertError(std::string(name) + ": damaged: a face names a point there is not");
        model.mesh.triangles[i][k] = corner;
      }
    }
    ConvertSettings settings;
    settings.model = name;
    const Converted converted = convertMesh(takeImported(std::move(model), name, steps), settings, steps);
    text = formatPlg(converted.object);
    const PlgObject& object = converted.object;
    steps << "plgconvert: made " << name << " into " << object.name << ", "
          << plural(object.points.size(), "point", "points") << " and "
          << plural(object.triangles.size(), "face", "faces") << "\n";
  } catch (const std::exception& e) {
    error = e.what();
    status = 2;
  }
  log = steps.str();
  return status;
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* page_text() { return text.c_str(); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* page_log() { return log.c_str(); }
extern "C" EMSCRIPTEN_KEEPALIVE const char* page_error() { return error.c_str(); }
