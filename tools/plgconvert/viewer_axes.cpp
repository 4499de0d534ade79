// The change from the source's axes to the viewer's.
#include "tools/plgconvert/viewer_axes.h"

namespace sv::plgconvert {

namespace {

using Vector = std::array<int, 3>;

// axis.index must be 0, 1 or 2, as it selects the one component that is not zero.
Vector unit(Axis axis) {
  Vector v{0, 0, 0};
  v[axis.index] = axis.sign;
  return v;
}

// The order of the arguments matters: x cross y is +z, and swapping them negates the result, which
// would mirror the model.
Vector cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Exact: the vectors are unit axes, so each sum has one term.
double dot(const Point& p, const Vector& v) { return p[0] * v[0] + p[1] * v[1] + p[2] * v[2]; }

}  // namespace

Axis parseAxis(std::string_view text, std::string_view option) {
  std::string_view name = text;
  int sign = 1;
  // One sign at most is taken off, so "+-y" leaves two characters and is refused below.
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
    sign = name[0] == '-' ? -1 : 1;
    name.remove_prefix(1);
  }
  if (name.size() == 1 &&
      (name[0] == 'x' || name[0] == 'y' || name[0] == 'z' || name[0] == 'X' || name[0] == 'Y' || name[0] == 'Z')) {
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'Y' becomes 'y', and 'y' -
    // 'x' gives index 1.
    const char lower = static_cast<char>(name[0] | 0x20);
    return Axis{lower - 'x', sign};
  }
  throw UsageError(std::string(option) + " takes an axis such as +y, -z or x, not \"" + std::string(text) + "\"");
}

std::string axisName(Axis axis) { return std::string(axis.sign < 0 ? "-" : "+") + static_cast<char>('x' + axis.index); }

Axis defaultFront(Axis up) {
  if (up.index == 1) return Axis{2, up.sign};
  // For up +z this gives front -y, and z cross -y is +x, so right stays along +x.
  if (up.index == 2) return Axis{1, -up.sign};
  return Axis{2, 1};
}

Orientation modelOrientation(std::string_view path) {
  // Searching for the slash as well keeps a dot in a directory name from counting: "v1.2/ship"
  // stops at the slash and has no extension.
  const std::size_t dot = path.find_last_of("./");
  std::string extension;
  if (dot != std::string_view::npos && path[dot] == '.') {
    for (const char c : path.substr(dot + 1)) extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  }
  for (const char* quake : {"md2", "md3", "mdc", "md5mesh", "iqm"}) {
    if (extension == quake) return Orientation{Axis{1, 1}, Axis{0, 1}};
  }
  return Orientation{};
}

void checkOrientation(const Orientation& orientation) {
  // Comparing indices without signs also refuses opposite directions such as +y and -y, whose
  // cross product is zero too and would flatten the model.
  if (orientation.up.index == orientation.front.index) {
    throw UsageError("--front " + axisName(orientation.front) + " lies along the up axis " + axisName(orientation.up) +
                     "; it must be one of the other two");
  }
}

// With up +y and front +z, right is +x, and the point (1, 2, 3) becomes (1, -3, -2).
Point toViewer(const Point& p, const Orientation& orientation) {
  const Vector up = unit(orientation.up);
  const Vector front = unit(orientation.front);
  const Vector right = cross(up, front);
  // 0.0 - x rather than -x: a coordinate of 0 stays +0 and is never written as "-0".
  return {dot(p, right), 0.0 - dot(p, front), 0.0 - dot(p, up)};
}

// (1, -3, -2) gives back (1, 2, 3). The source's own axes return only if it had +y up and +z
// front.
Point fromViewer(const Point& p) { return {p[0], 0.0 - p[2], 0.0 - p[1]}; }

}  // namespace sv::plgconvert
