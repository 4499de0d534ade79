// Patch reading, tessellation and the object file text for the teapot maker.
#include "tools/teapot/teapot_tessellation.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace sv {

namespace {

// Control-point coordinates beyond this could not be keyed in whole 1e-5 units without overflow.
constexpr double coordinateLimit = 1e9;
// 2 x 128 x 128 = 32768: past 128 steps a single patch whose cells all keep their triangles already
// overflows, so the search for the largest step count (and any request) stops there.
constexpr int stepsCeiling = 128;
constexpr double keyScale = 100000.0;  // points are one point when they agree to 5 decimals

using Key = std::array<long long, 3>;

// ---- reading ----------------------------------------------------------------------------------

class PatchFileReader {
 public:
  PatchFileReader(std::istream& in, const std::string& sourceName) : in_(in), name_(sourceName) {}

  // The next line that is neither blank nor a comment; what names the line expected, for the error.
  std::string_view next(const char* what) {
    while (std::getline(in_, line_)) {
      ++lineNumber_;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      const auto start = line_.find_first_not_of(" \t");
      if (start == std::string::npos || line_[start] == '#') continue;
      return line_;
    }
    if (in_.bad()) fail(lineNumber_, "read error");
    throw std::runtime_error(name_ + ": ends after line " + std::to_string(lineNumber_) + ", expected " + what);
  }

  // Anything but blank and comment lines after the data is a sign the counts are wrong.
  void expectEnd() {
    while (std::getline(in_, line_)) {
      ++lineNumber_;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      const auto start = line_.find_first_not_of(" \t");
      if (start == std::string::npos || line_[start] == '#') continue;
      fail(lineNumber_, "unexpected text after the last point");
    }
  }

  int lineNumber() const { return lineNumber_; }

  [[noreturn]] void fail(int line, const std::string& message) const {
    throw std::runtime_error(name_ + ", line " + std::to_string(line) + ": " + message);
  }

 private:
  std::istream& in_;
  std::string name_;
  std::string line_;
  int lineNumber_ = 0;
};

std::string_view trim(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

std::vector<std::string_view> splitCommas(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto comma = line.find(',');
    fields.push_back(trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

bool parseInt(std::string_view field, int& value) {
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  return result.ec == std::errc{} && result.ptr == field.data() + field.size() && !field.empty();
}

bool parseDouble(std::string_view field, double& value) {
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  return result.ec == std::errc{} && result.ptr == field.data() + field.size() && !field.empty() &&
         std::isfinite(value);
}

int readCount(PatchFileReader& reader, const char* what) {
  const std::string_view line = trim(reader.next(what));
  int count = 0;
  if (!parseInt(line, count) || count < 1) {
    reader.fail(reader.lineNumber(), std::string("expected ") + what + " (a whole number of at least 1), found \"" +
                                         std::string(line) + "\"");
  }
  return count;
}

// ---- tessellation -----------------------------------------------------------------------------

std::array<double, 4> bernstein(double t) {
  const double s = 1.0 - t;
  return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

struct KeyedMesh {
  std::vector<Key> points;
  std::vector<std::array<int, 3>> triangles;
};

void checkPatchData(const TeapotPatches& data) {
  const int nPoints = static_cast<int>(data.points.size());
  for (std::size_t p = 0; p < data.patches.size(); ++p) {
    for (const int number : data.patches[p]) {
      if (number < 0 || number >= nPoints) {
        throw std::invalid_argument("patch " + std::to_string(p + 1) + " names control point " +
                                    std::to_string(number) + " of 0 to " + std::to_string(nPoints - 1));
      }
    }
  }
  for (std::size_t i = 0; i < data.points.size(); ++i) {
    for (const double c : data.points[i]) {
      if (!(std::fabs(c) <= coordinateLimit)) {
        throw std::invalid_argument("control point " + std::to_string(i) + " has a coordinate beyond 1e9");
      }
    }
  }
}

// The mesh in whole 1e-5 units, before centring. Points are numbered as the kept triangles first
// name them, so no point is left without a triangle.
KeyedMesh buildKeyedMesh(const TeapotPatches& data, int n) {
  KeyedMesh mesh;
  std::map<Key, int> numbers;
  const int side = n + 1;
  std::vector<Key> grid(static_cast<std::size_t>(side) * side);

  auto number = [&](const Key& key) {
    const auto [it, added] = numbers.try_emplace(key, static_cast<int>(mesh.points.size()));
    if (added) mesh.points.push_back(key);
    return it->second;
  };
  auto emit = [&](const Key& a, const Key& b, const Key& c) {
    if (a == b || b == c || a == c) return;  // collapsed to a line or a point: no face
    const int ia = number(a), ib = number(b), ic = number(c);
    mesh.triangles.push_back({ia, ib, ic});
  };

  for (const auto& patch : data.patches) {
    for (int i = 0; i <= n; ++i) {
      const auto bu = bernstein(static_cast<double>(i) / n);
      for (int j = 0; j <= n; ++j) {
        const auto bv = bernstein(static_cast<double>(j) / n);
        std::array<double, 3> s{0.0, 0.0, 0.0};
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            const double w = bu[r] * bv[c];
            const auto& p = data.points[static_cast<std::size_t>(patch[4 * r + c])];
            for (int k = 0; k < 3; ++k) s[k] += w * p[k];
          }
        }
        // Newell's z is up and his viewer sat at -y; ours has z down the screen and looks from -y:
        // a half turn about x, so nothing is mirrored.
        grid[static_cast<std::size_t>(i) * side + j] = {std::llround(s[0] * keyScale), std::llround(-s[1] * keyScale),
                                                        std::llround(-s[2] * keyScale)};
      }
    }
    // With the points (i, j) -> (i+1, j) -> (i+1, j+1) the normal follows dS/du x dS/dv, which in
    // the Newell data points into the teapot on every patch, as the viewer wants it.
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const Key& a = grid[static_cast<std::size_t>(i) * side + j];
        const Key& b = grid[static_cast<std::size_t>(i + 1) * side + j];
        const Key& c = grid[static_cast<std::size_t>(i + 1) * side + j + 1];
        const Key& d = grid[static_cast<std::size_t>(i) * side + j + 1];
        emit(a, b, c);
        emit(a, c, d);
      }
    }
  }
  return mesh;
}

bool withinLimit(const KeyedMesh& mesh) {
  return mesh.points.size() <= static_cast<std::size_t>(plgCountLimit) &&
         mesh.triangles.size() <= static_cast<std::size_t>(plgCountLimit);
}

}  // namespace

TeapotPatches parseTeapotPatches(std::istream& in, const std::string& sourceName) {
  PatchFileReader reader(in, sourceName);
  TeapotPatches data;

  const int nPatches = readCount(reader, "the patch count");
  std::vector<int> patchLines;
  for (int p = 0; p < nPatches; ++p) {
    const auto fields = splitCommas(reader.next("a patch line"));
    const int line = reader.lineNumber();
    if (fields.size() != 16) {
      reader.fail(line, "a patch names 16 control points, this line has " + std::to_string(fields.size()));
    }
    std::array<int, 16> patch{};
    for (int k = 0; k < 16; ++k) {
      if (!parseInt(fields[k], patch[k])) {
        reader.fail(line, "control-point number " + std::to_string(k + 1) + " is not a whole number: \"" +
                              std::string(fields[k]) + "\"");
      }
    }
    data.patches.push_back(patch);
    patchLines.push_back(line);
  }

  const int nPoints = readCount(reader, "the point count");
  for (int i = 0; i < nPoints; ++i) {
    const auto fields = splitCommas(reader.next("a point line"));
    const int line = reader.lineNumber();
    if (fields.size() != 3) {
      reader.fail(line, "a point is \"x,y,z\", this line has " + std::to_string(fields.size()) + " fields");
    }
    std::array<double, 3> point{};
    for (int k = 0; k < 3; ++k) {
      if (!parseDouble(fields[k], point[k])) {
        reader.fail(line,
                    "coordinate " + std::to_string(k + 1) + " is not a number: \"" + std::string(fields[k]) + "\"");
      }
      if (std::fabs(point[k]) > coordinateLimit) reader.fail(line, "coordinate beyond 1e9");
    }
    data.points.push_back(point);
  }
  reader.expectEnd();

  // Only now is the point count known; the file counts from 1, the data from 0.
  for (std::size_t p = 0; p < data.patches.size(); ++p) {
    for (int& number : data.patches[p]) {
      if (number < 1 || number > nPoints) {
        reader.fail(patchLines[p],
                    "control-point number " + std::to_string(number) + " is not in 1 to " + std::to_string(nPoints));
      }
      --number;
    }
  }
  return data;
}

TeapotPatches readTeapotPatches(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open the patch file");
  return parseTeapotPatches(in, path);
}

PlgMesh tessellateTeapot(const TeapotPatches& data, int n) {
  if (n < 1 || n > stepsCeiling) {
    throw std::invalid_argument("steps must be 1 to " + std::to_string(stepsCeiling) + ", not " + std::to_string(n));
  }
  checkPatchData(data);
  const KeyedMesh keyed = buildKeyedMesh(data, n);
  if (keyed.triangles.empty()) throw std::invalid_argument("the patches give no triangle");
  if (!withinLimit(keyed)) {
    throw std::length_error(std::to_string(n) + " steps give " + std::to_string(keyed.points.size()) + " points and " +
                            std::to_string(keyed.triangles.size()) + " triangles; the viewer numbers at most " +
                            std::to_string(plgCountLimit) + " of each");
  }

  Key lo = keyed.points.front(), hi = lo;
  for (const Key& p : keyed.points) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  PlgMesh mesh;
  mesh.points.reserve(keyed.points.size());
  for (const Key& p : keyed.points) {
    // In half units the box centre is a whole number, so the centred point is exact before the
    // one division.
    std::array<double, 3> q{};
    for (int k = 0; k < 3; ++k) q[k] = static_cast<double>(2 * p[k] - lo[k] - hi[k]) / (2.0 * keyScale);
    mesh.points.push_back(q);
  }
  mesh.triangles = keyed.triangles;
  return mesh;
}

int largestSteps(const TeapotPatches& data) {
  checkPatchData(data);
  int best = 0;
  for (int n = 1; n <= stepsCeiling; ++n) {
    if (!withinLimit(buildKeyedMesh(data, n))) break;
    best = n;
  }
  return best;
}

std::string formatPlgNumber(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a coordinate is not finite");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc{}) throw std::invalid_argument("a coordinate is too large to write");
  std::string text(buffer, result.ptr);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

std::string formatPlg(const PlgMesh& mesh, const std::string& name) {
  if (name.empty()) throw std::invalid_argument("the object name is empty");
  for (const char c : name) {
    if (static_cast<unsigned char>(c) <= ' ')
      throw std::invalid_argument("the object name must be one field: \"" + name + "\"");
  }
  const int nPoints = static_cast<int>(mesh.points.size());
  std::string text = name + " " + std::to_string(nPoints) + " " + std::to_string(mesh.triangles.size()) + "\r\n";
  for (const auto& p : mesh.points) {
    text += formatPlgNumber(p[0]) + " " + formatPlgNumber(p[1]) + " " + formatPlgNumber(p[2]) + "\r\n";
  }
  for (const auto& t : mesh.triangles) {
    for (const int corner : t) {
      if (corner < 0 || corner >= nPoints) {
        throw std::invalid_argument("a triangle names point " + std::to_string(corner) + " of 0 to " +
                                    std::to_string(nPoints - 1));
      }
    }
    text += std::to_string(plgColour) + " 3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " +
            std::to_string(t[2]) + "\r\n";
  }
  return text;
}

}  // namespace sv
