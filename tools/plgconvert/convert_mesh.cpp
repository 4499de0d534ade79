// The conversion after reading, step by step, each step reported on its own line.
#include "tools/plgconvert/convert_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mesh/mesh_store.h"
#include "mesh/object_limits.h"
#include "tools/plgconvert/fit_limits.h"
#include "tools/plgconvert/mesh_cleanup.h"
#include "tools/plgconvert/orient.h"
#include "tools/plgconvert/weld.h"

namespace sv::plgconvert {

// Turns a mesh that has been read into the viewer's object, changing it in place step by step and
// logging each step. Non-finite faces go first, so that the size measured next is usable; that one
// size then serves welding, dropping, simplifying and the winding check. Orientation comes after
// the last step that removes faces, because its parts describe the triangles as they then stand.
// Placing keeps the order of points and triangles, which lets the check compare volumes part by
// part before and after the change of axes.
std::string plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

// Three significant digits, in exponent form when small: 0.000012345 becomes 1.23e-05.
std::string general(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Into the viewer's axes, each coordinate rounded once to single precision, the box centred.
PlgObject placeForViewer(const TriangleMesh& mesh, const Orientation& orientation, const std::string& model) {
  PlgObject object;
  std::vector<Point> turned;
  turned.reserve(mesh.points.size());
  for (const Point& p : mesh.points) turned.push_back(toViewer(p, orientation));
  // Needs at least one point. convertMesh makes sure of it by throwing when no triangle is left.
  Point min = turned.front(), max = turned.front();
  for (const Point& p : turned) {
    for (int k = 0; k < 3; ++k) min[k] = std::min(min[k], p[k]), max[k] = std::max(max[k], p[k]);
  }
  for (const Point& p : turned) {
    std::array<float, 3> q{};
    for (int k = 0; k < 3; ++k) {
      // The centre is taken off in double precision, before the rounding, so a model far from the
      // origin keeps its detail: x from 1000 to 1010 has centre 1005 and becomes -5 to 5.
      q[k] = static_cast<float>(p[k] - (min[k] + max[k]) / 2);
      if (!std::isfinite(q[k])) throw ConvertError(model + ": coordinates beyond single precision; nothing written");
    }
    object.points.push_back(q);
  }
  // The indices hold unchanged because the points were added in the mesh's order.
  object.triangles = mesh.triangles;
  return object;
}

// The viewer draws a face whose normal (P2 - P1) x (P3 - P1) turns away from it, so a closed part
// shown from outside encloses a negative volume by that rule, as much as it encloses a positive one
// in the source. Parts too thin to have a volume at this precision are left out. A fault here is
// the tool's own.
void checkViewerWinding(const PlgObject& object, const OrientResult& parts, const std::vector<double>& sourceVolumes,
                        double size) {
  // parts was computed for the source mesh; it fits the placed one only because both list the same
  // triangles in the same order.
  TriangleMesh placed;
  for (const auto& p : object.points) placed.points.push_back({p[0], p[1], p[2]});
  placed.triangles = object.triangles;
  const std::vector<double> volumes = signedVolumes(placed, parts);
  // Scales as a volume does, with the cube of the size: a size of 10 gives 0.01.
  const double thin = 1e-5 * size * size * size;
  for (std::size_t part = 0; part < parts.parts; ++part) {
    if (parts.partClosed[part] && sourceVolumes[part] > thin && volumes[part] > 0) {
      throw std::logic_error("a closed part would show its inside after the change of axes");
    }
  }
}

}  // namespace

TriangleMesh takeImported(ImportedModel&& model, const std::string& path, std::ostream& log) {
  // Logged before the check for triangles, so the counts are on record even when the model is
  // refused.
  log << "plgconvert: read " << path << ": " << plural(model.meshes, "mesh", "meshes") << " in "
      << plural(model.placements, "placement", "placements");
  if (model.mirrored > 0) log << " (" << model.mirrored << " mirrored, their corners reversed)";
  log << ", " << plural(model.mesh.points.size(), "point", "points") << ", "
      << plural(model.mesh.triangles.size(), "triangle", "triangles") << "; dropped "
      << plural(model.pointPrimitives, "point", "points") << " and " << plural(model.linePrimitives, "line", "lines");
  log << "\n";
  for (const std::string& note : model.notes) log << "plgconvert: " << path << ": " << note << "\n";
  if (model.mesh.triangles.empty()) {
    // Says what the model held instead, for instance "3 points and 1 line only".
    const std::string held = model.pointPrimitives + model.linePrimitives == 0
                                 ? "no mesh at all"
                                 : plural(model.pointPrimitives, "point", "points") + " and " +
                                       plural(model.linePrimitives, "line", "lines") + " only";
    throw ConvertError(path + ": no triangles (" + held + "); nothing written");
  }
  return std::move(model.mesh);
}

std::size_t countCrowdedPoints(const PlgObject& object) {
  std::vector<std::size_t> faces(object.points.size(), 0);
  for (const Triangle& t : object.triangles) {
    for (int k = 0; k < 3; ++k) {
      // Counts a corner only if the same point is not an earlier corner of this triangle: {4, 4,
      // 7} adds one face to point 4 and one to point 7.
      if (std::find(t.begin(), t.begin() + k, t[k]) == t.begin() + k) ++faces[t[k]];
    }
  }
  return static_cast<std::size_t>(std::count_if(
      faces.begin(), faces.end(), [](std::size_t n) { return n > static_cast<std::size_t>(maxFacesPerVertex); }));
}

Converted convertMesh(TriangleMesh mesh, const ConvertSettings& settings, std::ostream& log) {
  const std::string& model = settings.model;

  DroppedFaces dropped;
  // A single infinite or NaN coordinate would spoil the bounds, and with them every tolerance
  // derived from size.
  dropped.notFinite = dropNotFinite(mesh);
  if (mesh.triangles.empty()) {
    throw ConvertError(model + ": no triangle lies at finite coordinates; nothing written");
  }
  const double size = boundsOfUsedPoints(mesh).size();
  const WeldResult weld = weldPoints(mesh, size);
  log << "plgconvert: welded " << weld.pointsBefore << " points into " << weld.pointsAfter << " (within "
      << general(weldFraction) << " of the size: " << general(weld.tolerance) << " units)\n";

  // Has to follow the weld, which can give two corners of a triangle the same point and so
  // collapse it. Points used only by dropped faces are then removed in turn.
  dropDegenerate(mesh, size, dropped);
  const std::size_t unused = dropUnusedPoints(mesh);
  log << "plgconvert: dropped " << plural(dropped.total(), "face", "faces") << " (" << dropped.repeated
      << " collapsed, " << dropped.zeroArea << " without area, " << dropped.duplicates << " given twice, "
      << dropped.notFinite << " at coordinates that are not finite) and "
      << plural(unused, "unused point", "unused points") << "\n";
  if (mesh.triangles.empty()) throw ConvertError(model + ": no triangle with an area is left; nothing written");

  // A lambda called at once, so that fit can be const while the error, which does not know the
  // model, gets its name added.
  const FitResult fit = [&] {
    try {
      return fitToLimits(mesh, settings.faceTarget, static_cast<std::size_t>(plgCountLimit), size);
    } catch (const ConvertError& e) {
      throw ConvertError(model + ": " + e.what() + "; nothing written");
    }
  }();
  if (fit.simplified) {
    log << "plgconvert: simplified " << fit.facesBefore << " faces to " << fit.facesAfter << " and " << fit.pointsBefore
        << " points to " << fit.pointsAfter << " (relative error " << general(fit.error)
        << (fit.sloppy ? ", by the grid simplifier: the other stopped short" : "") << ")\n";
  } else {
    log << "plgconvert: simplified nothing: " << plural(fit.facesAfter, "face", "faces") << " and "
        << plural(fit.pointsAfter, "point", "points") << " fit (at most " << settings.faceTarget << " faces and "
        << plgCountLimit << " points)\n";
  }

  // From here to the winding check no triangle may be added, removed or moved, or parts would no
  // longer match.
  const OrientResult parts = orientParts(mesh);
  log << "plgconvert: oriented " << describe(parts) << (settings.flip ? "; then every face reversed" : "") << "; up "
      << axisName(settings.orientation.up) << ", front " << axisName(settings.orientation.front) << "\n";

  Converted converted;
  converted.object = placeForViewer(mesh, settings.orientation, model);
  converted.object.name = objectNameFor(model);
  // Must come before the flip, which reverses every face on purpose and would make sound closed
  // parts fail the check.
  checkViewerWinding(converted.object, parts, signedVolumes(mesh, parts), size);
  if (settings.flip) flipFaces(converted.object.triangles);
  converted.crowdedPoints = countCrowdedPoints(converted.object);
  if (converted.crowdedPoints > 0) {
    log << "plgconvert: warning: " << plural(converted.crowdedPoints, "point is", "points are")
        << " a corner of more than " << maxFacesPerVertex << " faces; the viewer shades each from its first "
        << maxFacesPerVertex << " only\n";
  }
  return converted;
}

}  // namespace sv::plgconvert
