// Fuzz target: any bytes as a mesh, through plgconvert's own steps after the import library has
// read a model (weld, drop, simplify, orient, place) and the writing of the object file. Each run
// must end in an object the viewer takes whole, or in the tool's ConvertError; anything else (a
// crash, a sanitizer's finding, a logic_error of the tool's own checks) is a finding.
//
// Input: byte 0 the axes (up and front), bytes 1-2 the face target, byte 3 the points' kind (even:
// small whole coordinates, which meet, weld and collapse; odd: any single-precision value, infinite
// and undefined ones among them), byte 4 the point count; then the points (3 bytes or 12 bytes
// each) and the rest as triangles, 3 bytes each, corners taken modulo the point count.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "mesh/object_limits.h"
#include "tools/plgconvert/convert.h"
#include "tools/plgconvert/convert_mesh.h"
#include "tools/plgconvert/plg_write.h"

namespace {

using namespace sv::plgconvert;

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "import_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Every choice of up and front that does not lie along one axis: 24.
Orientation orientation(std::uint8_t choice) {
  int n = choice % 24;
  for (int up = 0; up < 6; ++up) {
    for (int front = 0; front < 6; ++front) {
      if (up / 2 == front / 2) continue;
      if (n-- == 0) return Orientation{Axis{up / 2, up % 2 ? -1 : 1}, Axis{front / 2, front % 2 ? -1 : 1}};
    }
  }
  return Orientation{};
}

// The written text read back on its own terms: the header's counts, every coordinate as the
// single it was, every face "15 3 a b c" with its corners, CR LF after every line.
void checkText(const std::string& text, const PlgObject& object) {
  std::size_t at = 0;
  auto line = [&]() {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) fail("written text", "a line without CR LF");
    std::string l = text.substr(at, end - at);
    at = end + 2;
    return l;
  };
  const std::string header =
      object.name + " " + std::to_string(object.points.size()) + " " + std::to_string(object.triangles.size());
  if (line() != header) fail("written header", header);
  for (const auto& p : object.points) {
    std::istringstream fields(line());
    for (const float expected : p) {
      std::string field;
      fields >> field;
      const auto back = static_cast<float>(std::strtod(field.c_str(), nullptr));
      // -0 is written as 0, which the viewer takes for the same.
      if (back != expected) fail("coordinate does not read back", field);
    }
  }
  for (const Triangle& t : object.triangles) {
    const std::string expected = std::to_string(sv::plgColour) + " 3 " + std::to_string(t[0]) + " " +
                                 std::to_string(t[1]) + " " + std::to_string(t[2]);
    if (line() != expected) fail("written face", expected);
  }
  if (at != text.size()) fail("written text", "more after the last face");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  ConvertSettings settings;
  settings.model = "fuzz.obj";
  settings.orientation = orientation(data[0]);
  settings.faceTarget = 1 + (static_cast<std::size_t>(data[1]) << 8 | data[2]) % sv::plgCountLimit;
  const bool anyFloat = (data[3] & 1) != 0;
  const std::size_t pointSize = anyFloat ? 12 : 3;
  std::size_t at = 5;
  const std::size_t points = std::min<std::size_t>(data[4], (size - at) / pointSize);

  TriangleMesh mesh;
  for (std::size_t i = 0; i < points; ++i, at += pointSize) {
    Point p{};
    for (int k = 0; k < 3; ++k) {
      if (anyFloat) {
        float value = 0;
        std::memcpy(&value, data + at + 4 * k, 4);
        p[k] = value;
      } else {
        p[k] = static_cast<std::int8_t>(data[at + k]) / 8.0;
      }
    }
    mesh.points.push_back(p);
  }
  for (; points > 0 && at + 3 <= size; at += 3) {
    mesh.triangles.push_back({static_cast<std::uint32_t>(data[at] % points),
                              static_cast<std::uint32_t>(data[at + 1] % points),
                              static_cast<std::uint32_t>(data[at + 2] % points)});
  }

  std::ostringstream log;
  Converted converted;
  try {
    converted = convertMesh(mesh, settings, log);
  } catch (const ConvertError& e) {
    if (std::string_view(e.what()).rfind("fuzz.obj: ", 0) != 0) fail("error does not name the model", e.what());
    return 0;
  }
  const PlgObject& object = converted.object;
  if (object.points.empty() || object.triangles.empty()) fail("converted", "an empty object");
  if (object.points.size() > static_cast<std::size_t>(sv::plgCountLimit)) fail("points", "past the viewer's limit");
  if (object.triangles.size() > settings.faceTarget) fail("faces", "past the target");
  for (const auto& p : object.points) {
    for (const float v : p) {
      if (!std::isfinite(v)) fail("coordinate", "not finite");
    }
  }
  for (const Triangle& t : object.triangles) {
    for (const std::uint32_t c : t) {
      if (c >= object.points.size()) fail("corner", "names no point");
    }
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) fail("face", "names a point twice");
  }
  checkText(formatPlg(object), object);
  return 0;
}
