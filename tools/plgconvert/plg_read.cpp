// The repairing reader of object files.
#include "tools/plgconvert/plg_read.h"

#include "tools/plgconvert/plg_text.h"
#include "tools/plgconvert/viewer_axes.h"

namespace sv::plgconvert {

namespace {

// Turns object file text into a mesh of triangles in one pass from top to bottom. A line's
// position alone decides its meaning: the header, then as many points as it counts, then as many
// faces. Later lines are not looked at, and a blank line within that range stops the run. Number
// checks build on each other, from count through whole to numberIn, and a failed check throws
// through fail. The lines are views into the caller's text and the path is a reference, so both
// must outlive the reader.
class Reader {
 public:
  Reader(std::string_view text, const std::string& path) : lines_(splitLines(text)), path_(path) {}

  PlgInput read() {
    const auto header = fields(0);
    // Fields past the third are ignored; only a shorter header stops the run.
    if (header.size() < 3) fail(1, "the header needs a name and the point and face counts");
    const long long nPoints = count(1, header[1], "point");
    const long long nFaces = count(1, header[2], "face");
    if (nPoints < 1) fail(1, "the object has no points");

    PlgInput input;
    for (long long v = 0; v < nPoints; ++v) {
      const std::size_t index = 1 + static_cast<std::size_t>(v);
      const auto xyz = fields(index);
      if (xyz.size() != 3)
        fail(index + 1, "a point needs x, y and z, and this line holds " + std::to_string(xyz.size()) + " fields");
      Point p{};
      for (int k = 0; k < 3; ++k) p[k] = numberIn(index + 1, xyz[static_cast<std::size_t>(k)]);
      input.mesh.points.push_back(fromViewer(p));
    }
    for (long long f = 0; f < nFaces; ++f) {
      const std::size_t index = 1 + static_cast<std::size_t>(nPoints) + static_cast<std::size_t>(f);
      const auto face = fields(index);
      if (face.size() < 2) fail(index + 1, "a face needs a colour, the corner count and the corners");
      const long long sides = whole(index + 1, face[1], "the corner count");
      // The colour and the count itself are taken off: "15 4 0 1 2 3" has 6 fields, and 6 - 2
      // matches 4. The signed comparison makes a negative count a mismatch.
      if (static_cast<long long>(face.size()) - 2 != sides) {
        fail(index + 1, "the corner count says " + std::to_string(sides) + " and the line lists " +
                            std::to_string(face.size() - 2));
      }
      std::vector<std::uint32_t> corners;
      for (std::size_t k = 2; k < face.size(); ++k) {
        const long long corner = whole(index + 1, face[k], "a corner");
        if (corner < 0 || corner >= nPoints) {
          fail(index + 1,
               "corner " + std::to_string(corner) + " names no point (0 to " + std::to_string(nPoints - 1) + ")");
        }
        corners.push_back(static_cast<std::uint32_t>(corner));
      }
      // The corners were checked above, so a bad corner in a two-corner face still stops the run
      // instead of being dropped with the face.
      if (corners.size() < 3) {
        ++input.notFaces;
        continue;
      }
      if (corners.size() > 3) ++input.polygons;
      // Corners in the file's order, fanned from the first: the viewer's winding is kept.
      for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
        // Corners 0 1 2 3 give (0, 1, 2) and (0, 2, 3); n corners give n - 2 triangles.
        input.mesh.triangles.push_back({corners[0], corners[k], corners[k + 1]});
      }
    }
    return input;
  }

 private:
  [[noreturn]] void fail(std::size_t line, const std::string& message) const {
    throw ConvertError(path_ + ", line " + std::to_string(line) + ": " + message +
                       " (plgconvert --check lists every fault)");
  }

  std::vector<std::string_view> fields(std::size_t index) const {
    // Ends a run whose header counts more lines than there are. The mesh grows line by line, so a
    // huge count reserves nothing before this stops it.
    if (index >= lines_.size()) {
      fail(index + 1, "the file ends before the lines its header counts");
    }
    return splitFields(lines_[index]);
  }

  double numberIn(std::size_t line, std::string_view field) const {
    const auto value = strictNumber(field);
    if (!value) fail(line, std::string("\"").append(field).append("\" is not a number"));
    return *value;
  }

  long long whole(std::size_t line, std::string_view field, const std::string& what) const {
    const auto value = wholeNumber(numberIn(line, field));
    if (!value) fail(line, what + " " + std::string(field) + " is not a whole number");
    return *value;
  }

  long long count(std::size_t line, std::string_view field, const std::string& what) const {
    const long long value = whole(line, field, "the " + what + " count");
    if (value < 0) fail(line, "the " + what + " count is negative");
    return value;
  }

  std::vector<std::string_view> lines_;
  const std::string& path_;
};

}  // namespace

PlgInput readPlgForRepair(std::string_view text, const std::string& path) { return Reader(text, path).read(); }

}  // namespace sv::plgconvert
