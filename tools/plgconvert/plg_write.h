// Writing the viewer's object file, and putting it in place without ever leaving half a file.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

// What the file holds: coordinates in the viewer's axes as single-precision values, the bounding
// box centred on the origin; corners count from 0.
struct PlgObject {
  std::string name;
  std::vector<std::array<float, 3>> points;
  std::vector<Triangle> triangles;
};

// The longest name that keeps the load line on one line of the 80-column start-up screen, with
// five-digit counts.
inline constexpr std::size_t longestName = 11;

// One word from the file name: its stem, only letters, digits, '-' and '_', at most longestName
// characters; "object" when nothing is left.
std::string objectNameFor(const std::string& path);

// %.9g: nine significant digits bring back the same single-precision value through the reader's
// text-to-double-to-single; never "-0".
std::string formatCoordinate(float value);

// The file's text: "name points faces", "x y z" per point, "15 3 a b c" per face; every line,
// the last too, ends in CR LF as the shipped teapot's do.
std::string formatPlg(const PlgObject& object);

enum class WriteOutcome { created, replaced, unchanged };

// Writes text to path through a temporary file beside it and a rename, so a failure leaves the old
// file (or none) and never half of the new one. An existing file that differs is replaced only
// with force. Throws ConvertError naming the file.
WriteOutcome writeReplacing(const std::string& path, const std::string& text, bool force);

}  // namespace sv::plgconvert
