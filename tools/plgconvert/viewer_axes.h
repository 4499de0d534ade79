// From the source's axes to the viewer's: upright, the front towards the viewer, the right on the
// right. The viewer at rest shows x to the right, z down the screen and y into it, which is
// left-handed as seen, so the change of axes is a reflection.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tools/plgconvert/triangle_mesh.h"

namespace sv::plgconvert {

struct Axis {
  int index = 1;  // 0 x, 1 y, 2 z
  int sign = 1;
  bool operator==(const Axis&) const = default;
};

// "+y", "-z", "x" (as "+x"). Throws UsageError naming the option.
Axis parseAxis(std::string_view text, std::string_view option);
std::string axisName(Axis axis);

// +y up faces +z (OBJ, glTF and most exporters); +z up faces -y (many STL and CAD files). In
// general the front that keeps the right along +x, and +z for an up along x.
Axis defaultFront(Axis up);

struct Orientation {
  Axis up{1, 1};
  Axis front{2, 1};
};

// The axes a model's format sets, as the import hands them on: glTF's +y up and +z front; Quake's
// models and their heirs' (MD2, MD3, MDC, MD5, IQM) facing +x, their +z up already turned to +y.
// Formats without a convention (OBJ, STL, PLY, OFF and the rest) get +y up and +z front.
Orientation modelOrientation(std::string_view path);

// Throws UsageError when front and up lie along one axis.
void checkOrientation(const Orientation& orientation);

// (p . right, -p . front, -p . up), right = up x front: a reflection for every choice of axes, so
// the screen shows what a right-handed source shows and its counter-clockwise fronts stay drawn.
Point toViewer(const Point& p, const Orientation& orientation);

// The viewer's axes read back as a source with +y up and the front along +z: toViewer undoes it.
Point fromViewer(const Point& p);

}  // namespace sv::plgconvert
