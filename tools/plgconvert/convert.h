// The steps from a model to the viewer's object: read, weld, drop, simplify, orient, place.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "tools/plgconvert/plg_write.h"
#include "tools/plgconvert/viewer_axes.h"

namespace sv::plgconvert {

struct ConvertSettings {
  std::string model;
  std::size_t faceTarget = 32767;
  Orientation orientation;  // of the source; a .plg is read back into the default one
  bool flip = false;        // every face reversed once oriented
};

struct Converted {
  PlgObject object;
  std::size_t crowdedPoints = 0;  // points that more than the viewer's 19 faces share
};

// Writes one line per step to log. Throws ConvertError, naming the model, when it cannot be read
// or holds no triangle the viewer could show.
Converted convertModel(const ConvertSettings& settings, std::ostream& log);

// Faces sharing each point, counted once per face; how many points exceed the viewer's table.
std::size_t countCrowdedPoints(const PlgObject& object);

}  // namespace sv::plgconvert
