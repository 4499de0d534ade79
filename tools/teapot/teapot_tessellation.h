// Turns bicubic Bezier patch data (the Newell teapot) into the triangle mesh the viewer reads.
#pragma once

#include <array>
#include <istream>
#include <string>
#include <vector>

#include "mesh/object_limits.h"

namespace sv {

// Patch data as read: each patch names 16 control points, row by row (row = u, column = v).
// The numbers here count from 0; the file counts from 1.
struct TeapotPatches {
  std::vector<std::array<int, 16>> patches;
  std::vector<std::array<double, 3>> points;  // Newell's axes: z up
};

// Reads the patch file; throws std::runtime_error naming the file and line on anything malformed.
TeapotPatches readTeapotPatches(const std::string& path);
// The same from a stream; sourceName is what error messages call it.
TeapotPatches parseTeapotPatches(std::istream& in, const std::string& sourceName);

// A mesh in the viewer's axes: x across (right), y depth (away from the viewer), z down.
// Corners count from 0; the normal (P2 - P1) x (P3 - P1) of every triangle points into the object.
struct PlgMesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> triangles;
};

// Evaluates every patch on an (n+1) x (n+1) grid, two triangles per cell, merges points that agree
// to 5 decimals, drops triangles that name a point twice, maps (X, Y, Z) to (X, -Y, -Z) and centres
// the bounding box on the origin. Throws std::invalid_argument for n < 1, std::length_error when the
// result has more points or triangles than plgCountLimit.
PlgMesh tessellateTeapot(const TeapotPatches& data, int n);

// The largest n for which tessellateTeapot stays within plgCountLimit (0 if not even n = 1 does).
int largestSteps(const TeapotPatches& data);

// The text of the object file, CR LF line ends. The name must be one field (no blanks).
std::string formatPlg(const PlgMesh& mesh, const std::string& name);

// A coordinate as written: fixed with 6 decimals, trailing zeros and point trimmed, never "-0".
std::string formatPlgNumber(double value);

}  // namespace sv
