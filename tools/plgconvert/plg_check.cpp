// The strict reading behind --check. What the viewer makes of a line comes from its own reader's
// field splitting and number reading, so the two can never drift apart.
#include "tools/plgconvert/plg_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "mesh/mesh_store.h"
#include "mesh/object_limits.h"
#include "mesh/object_reader.h"
#include "tools/plgconvert/orient.h"
#include "tools/plgconvert/plg_text.h"
#include "tools/plgconvert/viewer_axes.h"
#include "tools/plgconvert/visibility.h"

namespace sv::plgconvert {

namespace {

// Nine significant digits are enough to tell any two single-precision values apart; the longest
// such text, with sign and exponent, fits well within the buffer.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

std::string fieldCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

std::string quoted(std::string_view text) { return std::string("\"").append(text).append("\""); }

// The fields as the viewer splits a line that it reads n fields from: each up to its first blank,
// the last the whole remaining text.
std::vector<std::string_view> viewerFields(std::string_view line, int n) {
  // The result has n entries even for a short line, so callers may index it without a check. With
  // n = 3, "cup 8 12 x" gives "cup", "8" and "12 x".
  std::string_view rest = stripLeadingSpaces(line);
  std::vector<std::string_view> fields;
  for (int k = 0; k + 1 < n; ++k) fields.push_back(takeField(rest));
  fields.push_back(rest);
  return fields;
}

// Reads the text line by line in the order the format fixes, since the header's counts say where
// points end and faces begin. Each line is split twice, strictly and as the viewer does, and
// findings come from comparing the two. The checks of the whole object run last, on the faces that
// passed checkFace. lines_ holds views, so the text must outlive the Checker.
class Checker {
 public:
  explicit Checker(std::string_view text) : lines_(splitLines(text)) {}

  std::vector<Finding> run() {
    if (lines_.empty()) {
      add(1, "the file is empty: the viewer stops (Input past end of file)");
      return done();
    }
    // A false from these steps means that the rest cannot be placed: a count is out of range or
    // the lines have run out. Other faults are noted and reading goes on.
    if (!checkHeader()) return done();
    for (int v = 0; v < nPoints_; ++v) {
      if (!checkPoint(v)) return done();
    }
    for (int f = 0; f < nFaces_; ++f) {
      if (!checkFace(f)) return done();
    }
    checkRest();
    checkEdges();
    checkCrowdedPoints();
    checkInsideOut();
    return done();
  }

 private:
  // line counts from 1, for the findings; corners count from 0, as indices into points_.
  struct Face {
    int line;
    std::array<int, 3> corners;
  };

  void add(int line, std::string message) { findings_.push_back({line, std::move(message)}); }

  std::vector<Finding> done() {
    // The checks of the whole object add findings for earlier lines, hence the sort; being stable,
    // it keeps the findings of one line in the order they were made. The move empties findings_,
    // so this ends a run.
    std::stable_sort(findings_.begin(), findings_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(findings_);
  }

  // The line for index i (0-based), or a finding that the file ends before it.
  bool have(std::size_t i) {
    if (i < lines_.size()) return true;
    // Reported on the last line there is. A header with 8 points and 12 faces calls for 1 + 8 + 12
    // = 21 lines.
    add(static_cast<int>(lines_.size()), "the file ends here, but its header calls for " +
                                             std::to_string(1 + nPoints_ + nFaces_) +
                                             " lines: the viewer stops (Input past end of file)");
    return false;
  }

  void checkTabs(int line, std::string_view text, const std::string& viewerReads) {
    if (text.find('\t') != std::string_view::npos) {
      add(line, "a tab, which the viewer does not take for a separator: it reads " + viewerReads);
    }
  }

  static std::string nameOf(std::string_view field) {
    std::string_view name = stripLeadingSpaces(field);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return quoted(name);
  }

  // A field meant as a number: says so when the viewer reads something else.
  void checkNumber(int line, std::string_view what, std::string_view field, std::string_view viewerField) {
    // Judges the strictly split field but quotes the number from the viewer's own field, as the
    // two can hold different text.
    if (!strictNumber(field)) {
      add(line, std::string(what) + " " + quoted(field) + " is not a number; the viewer reads " +
                    number(readNumber(viewerField)));
    }
  }

  bool checkHeader() {
    const std::string_view text = lines_[0];
    const auto fields = splitFields(text);
    const auto viewer = viewerFields(text, 3);
    // The counts come from the viewer's fields even when the header has too many or too few, so
    // that the rest is read by the layout the viewer would use.
    const double points = readNumber(viewer[1]);
    const double faces = readNumber(viewer[2]);
    std::string reads = "the name ";
    reads.append(nameOf(viewer[0])).append(", ").append(number(points)).append(" points and ");
    reads.append(number(faces)).append(" faces");
    checkTabs(1, text, reads);
    if (fields.size() != 3) {
      add(1, "the header holds " + fieldCount(fields.size()) +
                 " where a name and two counts belong; the viewer reads " + reads);
    } else {
      checkNumber(1, "the point count", fields[1], viewer[1]);
      checkNumber(1, "the face count", fields[2], viewer[2]);
    }
    bool usable = true;
    // Turns a count into a number of lines. A fraction is reported but still usable: 2.5 points
    // are read as 2 lines. A value out of range clears usable, which both calls share and which
    // becomes the result of checkHeader.
    const auto count = [&](const char* what, double value, double smallest) {
      const float stored = static_cast<float>(value);
      if (!wholeNumber(stored)) {
        add(1, std::string("the ") + what + " count " + number(stored) + " is not a whole number; the viewer reads " +
                   number(std::floor(stored)) + " lines for it");
      }
      // Written as a negated range so that a NaN fails it as well.
      if (!(stored >= smallest && stored <= plgCountLimit)) {
        add(1, std::string("the ") + what + " count " + number(stored) + " is not in " + number(smallest) +
                   " to 32767: the viewer stops");
        usable = false;
      }
      return usable ? static_cast<int>(std::floor(stored)) : 0;
    };
    nPoints_ = count("point", points, 1);
    // Zero faces are in range here, unlike zero points, and get their own finding below.
    nFaces_ = count("face", faces, 0);
    if (usable && nFaces_ == 0) add(1, "no faces: the viewer shows nothing");
    return usable;
  }

  // Adds one entry to points_ for each line it reads, even a faulty one, so that the index in
  // points_ stays the number that faces use.
  bool checkPoint(int v) {
    const std::size_t index = 1 + static_cast<std::size_t>(v);
    if (!have(index)) return false;
    const int line = static_cast<int>(index) + 1;
    const std::string_view text = lines_[index];
    const auto fields = splitFields(text);
    const auto viewer = viewerFields(text, 3);
    std::string reads = "(";
    reads.append(number(readNumber(viewer[0]))).append(", ").append(number(readNumber(viewer[1])));
    reads.append(", ").append(number(readNumber(viewer[2]))).append(")");
    checkTabs(line, text, reads);
    if (fields.size() != 3) {
      add(line, "point " + std::to_string(v) + " holds " + fieldCount(fields.size()) +
                    " where x, y and z belong; the viewer reads " + reads);
    } else {
      // Compared field by field only when there are three; with another number the two splittings
      // need not line up.
      for (int k = 0; k < 3; ++k) checkNumber(line, std::string(1, static_cast<char>('x' + k)), fields[k], viewer[k]);
    }
    Point p{};
    for (int k = 0; k < 3; ++k) {
      const double value = readNumber(viewer[k]);
      // The double can hold what a float cannot: 1e39 turns into infinity here, the largest float
      // being about 3.4e38.
      if (std::isinf(static_cast<float>(value))) {
        add(line, number(value) + " is beyond single precision: the viewer stops (Overflow)");
      }
      // Rounded to single precision before it is stored, so that 1 and 1.00000001 become equal and
      // checkFace finds the two points at the same place.
      p[k] = static_cast<float>(value);
    }
    points_.push_back(p);
    return true;
  }

  // Returns false only when the file ends before this line. A face that cannot be drawn properly
  // is reported and left out of faces_, so the later checks may rely on corners in range, three
  // different places and no repeated set of corners.
  bool checkFace(int f) {
    const std::size_t index = 1 + static_cast<std::size_t>(nPoints_) + static_cast<std::size_t>(f);
    if (!have(index)) return false;
    const int line = static_cast<int>(index) + 1;
    const std::string_view text = lines_[index];
    const auto fields = splitFields(text);
    const auto viewer = viewerFields(text, 5);
    std::string reads = "the corners";
    for (std::size_t k = 2; k < 5; ++k)
      reads.append(" ").append(number(std::nearbyint(readNumber(viewer[k]) + 1.0) - 1.0));
    checkTabs(line, text, reads);

    if (fields.size() < 2) {
      add(line,
          "a face needs a colour, the corner count 3 and three corners; the line holds " + fieldCount(fields.size()));
    }
    if (!fields.empty()) checkNumber(line, "the colour", fields[0], viewer[0]);
    if (fields.size() >= 2) {
      const auto sides = strictNumber(fields[1]);
      // Empty both for text that is no number and for a fraction; the corners are then not
      // compared with the count.
      const auto whole = sides ? wholeNumber(*sides) : std::nullopt;
      if (!whole) {
        add(line, "the corner count " + quoted(fields[1]) + " is not a whole number");
      } else if (*whole != 3) {
        add(line, "a polygon of " + std::to_string(*whole) + " corners; the viewer keeps three" +
                      (*whole == 4 ? " and warns that it will not look right" : ""));
      }
      // "1 3 0 1" lists 4 - 2 = 2 corners against a count of 3. The cast to a signed type lets the
      // difference be compared with a negative count.
      if (whole && static_cast<long long>(fields.size()) - 2 != *whole) {
        add(line, std::to_string(fields.size() - 2) + " corners listed where the count says " + std::to_string(*whole));
      }
    }
    // Covers every corner listed, also those after the third, which the viewer drops.
    for (std::size_t i = 2; i < fields.size(); ++i) {
      const auto value = strictNumber(fields[i]);
      if (!value) {
        add(line, "corner " + quoted(fields[i]) + " is not a number");
      } else if (!wholeNumber(*value)) {
        add(line, "corner " + std::string(fields[i]) + " is not a whole number");
      }
    }

    Face face{line, {}};
    bool inRange = true;
    // What the viewer draws: three corners, each its field's value plus 1 rounded to the nearest.
    for (int k = 0; k < 3; ++k) {
      // The 1 is added before rounding because it changes ties, which nearbyint takes to the even
      // number in the default rounding mode: 1.5 becomes 2.5, then 2, and so corner 1, where
      // rounding 1.5 directly would give 2.
      const double corner = std::nearbyint(readNumber(viewer[static_cast<std::size_t>(k) + 2]) + 1.0) - 1.0;
      if (!(corner >= 0 && corner < nPoints_)) {
        add(line, "corner " + number(corner) + " names no point (0 to " + std::to_string(nPoints_ - 1) +
                      "): the viewer stops");
        inRange = false;
      }
      // Once a corner is out of range the rest are stored as 0, as converting a double that does
      // not fit an int is undefined. The loop still goes on, to report each bad corner.
      face.corners[k] = inRange ? static_cast<int>(corner) : 0;
    }
    if (!inRange) return true;
    const auto& c = face.corners;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
      // For corners 4 7 7 the first test fails and c[1], 7, is the repeated one.
      const int twice = c[0] == c[1] || c[0] == c[2] ? c[0] : c[1];
      add(line,
          "names point " + std::to_string(twice) + " twice: a face without area, whose shade of 0 darkens its corners");
      return true;
    }
    for (int k = 0; k < 3; ++k) {
      const int a = c[k], b = c[(k + 1) % 3];
      const Point& p = points_[static_cast<std::size_t>(a)];
      // The corner numbers differ by now, so this finds separate points with equal coordinates.
      // One such pair is enough to report the face.
      if (p != points_[static_cast<std::size_t>(b)]) continue;
      add(line, "corners " + std::to_string(std::min(a, b)) + " and " + std::to_string(std::max(a, b)) +
                    " are points at the same place (" + number(p[0]) + ", " + number(p[1]) + ", " + number(p[2]) +
                    "): a face without area, whose shade of 0 darkens its corners");
      return true;
    }
    std::array<int, 3> set = c;
    std::sort(set.begin(), set.end());
    // try_emplace keeps the entry already there, so a third copy is also reported against the
    // first face.
    const auto [earlier, first] = cornerSets_.try_emplace(set, face);
    if (!first) {
      // The same corners in the same cyclic order are the same winding.
      const auto& e = earlier->second.corners;
      // After 0 1 2, the face 1 2 0 matches by the third test and is wound alike; 0 2 1 matches
      // none and is wound the other way.
      const bool alike =
          (e[0] == c[0] && e[1] == c[1]) || (e[0] == c[1] && e[1] == c[2]) || (e[0] == c[2] && e[1] == c[0]);
      add(line,
          "repeats the corners of the face on line " + std::to_string(earlier->second.line) +
              (alike ? ", wound the same way: drawn twice" : ", wound the other way: one of the two shows its back"));
      // Leaving a repeat out of faces_ keeps its edges from counting as shared by more faces,
      // which would hide them from checkEdges.
      return true;
    }
    faces_.push_back(face);
    return true;
  }

  void checkRest() {
    const std::size_t end = 1 + static_cast<std::size_t>(nPoints_) + static_cast<std::size_t>(nFaces_);
    for (std::size_t i = end; i < lines_.size(); ++i) {
      // Blank lines at the end are accepted, and only the first line with text is reported.
      if (lines_[i].find_first_not_of(" \t") == std::string_view::npos) continue;
      add(static_cast<int>(i) + 1, "text after the last face, which the viewer does not read");
      return;
    }
  }

  // Only edges that exactly two faces share: where more meet, some pair always runs it alike.
  void checkEdges() {
    // Keyed by the two points, smaller first; the flag says whether the face runs from the smaller
    // to the larger. The pointers stay valid because faces_ no longer grows at this stage.
    std::map<std::pair<int, int>, std::vector<std::pair<const Face*, bool>>> uses;
    for (const Face& face : faces_) {
      for (int k = 0; k < 3; ++k) {
        const int a = face.corners[k], b = face.corners[(k + 1) % 3];
        uses[std::minmax(a, b)].push_back({&face, a < b});
      }
    }
    for (const auto& [edge, faces] : uses) {
      // Neighbours wound alike run their common edge in opposite directions. Faces 0 1 2 and 1 2 3
      // both run from 1 to 2 and are reported; 0 1 2 and 2 1 3 agree.
      if (faces.size() != 2 || faces[0].second != faces[1].second) continue;
      const bool forward = faces[0].second;
      // faces_ is in file order, so the finding goes to the later of the two faces and names the
      // earlier.
      add(faces[1].first->line, "runs the edge " + std::to_string(forward ? edge.first : edge.second) + "-" +
                                    std::to_string(forward ? edge.second : edge.first) +
                                    " the same way as the face on line " + std::to_string(faces[0].first->line) +
                                    ": the winding flips there, and one side shows its back");
    }
  }

  void checkCrowdedPoints() {
    std::vector<int> faceCount(static_cast<std::size_t>(nPoints_), 0);
    for (const Face& face : faces_)
      for (const int v : face.corners) ++faceCount[static_cast<std::size_t>(v)];
    for (int v = 0; v < nPoints_; ++v) {
      const int n = faceCount[static_cast<std::size_t>(v)];
      if (n > maxFacesPerVertex) {
        add(v + 2, "point " + std::to_string(v) + " is a corner of " + std::to_string(n) +
                       " faces; the viewer shades it from the first " + std::to_string(maxFacesPerVertex) + " only");
      }
    }
  }

  // A part the wrong way round: a closed one encloses its outside; an open one is seen from its
  // back by most of the views from all round, clearly more and more often than the conversion
  // needs to decide, so that a file it wrote never counts as inside out for the views' rounding.
  // Either way the viewer draws the side meant as inside.
  void checkInsideOut() {
    // orientParts and sidesSeen work in right-handed axes, so the points are taken back from the
    // viewer's first. Points and faces keep their order, and part numbers can be looked up by the
    // index in faces_.
    TriangleMesh mesh;
    for (const Point& p : points_) mesh.points.push_back(fromViewer(p));
    for (const Face& face : faces_) {
      mesh.triangles.push_back({static_cast<std::uint32_t>(face.corners[0]),
                                static_cast<std::uint32_t>(face.corners[1]),
                                static_cast<std::uint32_t>(face.corners[2])});
    }
    // orientParts turns faces in place, so it gets a copy; the winding in the file stays in mesh,
    // for sidesSeen and for the comparison below.
    TriangleMesh oriented = mesh;
    const OrientResult parts = orientParts(oriented);
    const std::vector<SidesSeen> seen = sidesSeen(mesh, parts.partOf, parts.parts);
    std::vector<std::size_t> size(parts.parts, 0), turned(parts.parts, 0);
    std::vector<int> firstLine(parts.parts, 0), lastLine(parts.parts, 0);
    for (std::size_t f = 0; f < faces_.size(); ++f) {
      const std::size_t part = parts.partOf[f];
      if (size[part]++ == 0) firstLine[part] = faces_[f].line;
      lastLine[part] = faces_[f].line;
      // Turning a face swaps two of its corners, which are all different here, so a turned face
      // does compare unequal.
      if (oriented.triangles[f] != mesh.triangles[f]) ++turned[part];
    }
    for (std::size_t part = 0; part < parts.parts; ++part) {
      const std::string lines = size[part] == 1
                                    ? "1 face on this line"
                                    : std::to_string(size[part]) + " faces on lines " +
                                          std::to_string(firstLine[part]) + " to " + std::to_string(lastLine[part]);
      if (parts.partClosed[part]) {
        // More than half must have turned: 7 of 12 faces count, 6 do not. Where only some faces
        // are wrong, checkEdges reports the edges at which the winding flips.
        if (2 * turned[part] > size[part]) {
          add(firstLine[part], "the closed part of " + lines + " is wound inside out: the viewer draws its inside");
        }
        continue;
      }
      const double front = static_cast<double>(seen[part].front), back = static_cast<double>(seen[part].back);
      // At least 4 * 16 = 64 samples are needed, which also keeps the percentage below from
      // dividing by zero. Of 64, 39 backs are reported (0.61) and 38 are not (0.59).
      if (front + back >= 4 * seenSamples && back >= insideOutShare * (front + back)) {
        add(firstLine[part], "the open part of " + lines + " is wound inside out: " +
                                 std::to_string(static_cast<int>(std::lround(100 * back / (front + back)))) +
                                 " % of what the views from all round see of it is the backs of its faces");
      }
    }
  }

  // Must stay above the share at which orientParts decides: a difference of more than 2 * 0.05 of
  // the samples, that is, over 0.55 on one side.
  static constexpr double insideOutShare = 0.6;

  std::vector<std::string_view> lines_;
  std::vector<Finding> findings_;
  // Set by checkHeader and zero until then; the positions of all later lines are worked out from
  // them.
  int nPoints_ = 0, nFaces_ = 0;
  std::vector<Point> points_;
  std::vector<Face> faces_;
  std::map<std::array<int, 3>, Face> cornerSets_;  // each face's corners, sorted: the first face of each set
};

}  // namespace

// The findings own their messages, so the text has to last only for this call. An empty result
// means that no check found a fault.
std::vector<Finding> checkPlgText(std::string_view text) { return Checker(text).run(); }

}  // namespace sv::plgconvert
