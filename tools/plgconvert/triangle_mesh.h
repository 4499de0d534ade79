// The mesh plgconvert works on between reading and writing, and the errors it stops on.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/usage_error.h"

namespace sv::plgconvert {

using Point = std::array<double, 3>;
using Triangle = std::array<std::uint32_t, 3>;

// Corners count from 0 and name entries of points.
struct TriangleMesh {
  std::vector<Point> points;
  std::vector<Triangle> triangles;
};

// A failure the user can act on; the message names the file. The tool exits with status 2.
class ConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command line the tool cannot act on is the tools' one UsageError.
using sv::UsageError;

}  // namespace sv::plgconvert
