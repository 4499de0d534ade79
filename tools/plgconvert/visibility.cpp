// Views from all round the model, each a depth buffer of part and side per sample.
#include "tools/plgconvert/visibility.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

namespace sv::plgconvert {

namespace {

using Vector = std::array<double, 3>;

Vector cross(const Vector& a, const Vector& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector normalised(const Vector& v) {
  const double length = std::sqrt(dot(v, v));
  return {v[0] / length, v[1] / length, v[2] / length};
}

// One view's samples: the nearest part and side on each, -1 where none, and a second where another
// face lies at the same depth. Faces laid over each other in one plane (a quad split two ways, the
// halves of a mirrored copy) are seen both, not one of them by the rounding of its depth.
class DepthBuffer {
 public:
  explicit DepthBuffer(double tie) : tie_(tie), depth_(cells), id_(cells), second_(cells) {}

  void clear() {
    std::fill(depth_.begin(), depth_.end(), std::numeric_limits<double>::infinity());
    std::fill(id_.begin(), id_.end(), -1);
    std::fill(second_.begin(), second_.end(), -1);
  }

  // x and y across the view in samples (sample i, j sits at x = i, y = j), z the depth (nearer is
  // smaller). A triangle whose corners run clockwise here shows its front: the viewer, looking
  // along +z, sees them counter-clockwise.
  void draw(const Vector& x, const Vector& y, const Vector& z, std::int32_t part) {
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || !std::isfinite(area)) return;
    const std::int32_t id = part * 2 + (area < 0 ? 0 : 1);
    const auto range = [](const Vector& v, int& first, int& last) {
      first = std::max(0, static_cast<int>(std::ceil(std::min({v[0], v[1], v[2]}))));
      last = std::min(viewResolution - 1, static_cast<int>(std::floor(std::max({v[0], v[1], v[2]}))));
    };
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    range(x, i0, i1);
    if (i0 > i1) return;
    range(y, j0, j1);
    if (j0 > j1) return;
    // Each edge's test is linear across the view, e = a x + b y + c, signed so that inside is >= 0;
    // so is the depth. A row's inside is where all three hold: one span, found by division.
    const double s = area > 0 ? 1.0 : -1.0;
    const std::array<double, 3> a{-s * (y[2] - y[1]), -s * (y[0] - y[2]), -s * (y[1] - y[0])};
    const std::array<double, 3> b{s * (x[2] - x[1]), s * (x[0] - x[2]), s * (x[1] - x[0])};
    const std::array<double, 3> c{-(a[0] * x[1] + b[0] * y[1]), -(a[1] * x[2] + b[1] * y[2]),
                                  -(a[2] * x[0] + b[2] * y[0])};
    const double scale = s * area;
    const double za = (a[0] * z[0] + a[1] * z[1] + a[2] * z[2]) / scale;
    const double zb = (b[0] * z[0] + b[1] * z[1] + b[2] * z[2]) / scale;
    const double zc = (c[0] * z[0] + c[1] * z[1] + c[2] * z[2]) / scale;
    for (int j = j0; j <= j1; ++j) {
      double first = i0, last = i1;
      for (int k = 0; k < 3; ++k) {
        const double r = b[k] * j + c[k];
        if (a[k] > 0) {
          first = std::max(first, std::ceil(-r / a[k]));
        } else if (a[k] < 0) {
          last = std::min(last, std::floor(-r / a[k]));
        } else if (r < 0) {
          last = first - 1;
        }
      }
      if (first > last) continue;
      const int from = static_cast<int>(first), to = static_cast<int>(last);
      const double rowDepth = zb * j + zc;
      std::size_t cell = static_cast<std::size_t>(j) * viewResolution + static_cast<std::size_t>(from);
      for (int i = from; i <= to; ++i, ++cell) {
        const double d = za * i + rowDepth;
        if (d < depth_[cell] - tie_) {
          depth_[cell] = d;
          id_[cell] = id;
          second_[cell] = -1;
        } else if (d <= depth_[cell] + tie_ && id != id_[cell] && second_[cell] < 0) {
          second_[cell] = id;
        }
      }
    }
  }

  void tally(std::vector<SidesSeen>& sides) const {
    const auto count = [&](std::int32_t id) {
      if (id < 0) return;
      SidesSeen& s = sides[static_cast<std::size_t>(id / 2)];
      ++(id % 2 == 0 ? s.front : s.back);
    };
    for (std::size_t cell = 0; cell < cells; ++cell) {
      count(id_[cell]);
      count(second_[cell]);
    }
  }

 private:
  static constexpr std::size_t cells = static_cast<std::size_t>(viewResolution) * viewResolution;
  double tie_;  // depths this close are one
  std::vector<double> depth_;
  std::vector<std::int32_t> id_, second_;
};

}  // namespace

std::vector<SidesSeen> sidesSeen(const TriangleMesh& mesh, const std::vector<std::size_t>& partOf, std::size_t parts) {
  std::vector<SidesSeen> sides(parts);
  if (mesh.triangles.empty()) return sides;
  Vector lo = mesh.points[mesh.triangles[0][0]], hi = lo;
  for (const Triangle& t : mesh.triangles) {
    for (const std::uint32_t v : t) {
      for (int k = 0; k < 3; ++k)
        lo[k] = std::min(lo[k], mesh.points[v][k]), hi[k] = std::max(hi[k], mesh.points[v][k]);
    }
  }
  const Vector centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  double radius = 0;
  for (const Triangle& t : mesh.triangles) {
    for (const std::uint32_t v : t) {
      const Point& p = mesh.points[v];
      const Vector r{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
      radius = std::max(radius, std::sqrt(dot(r, r)));
    }
  }
  if (!(radius > 0) || !std::isfinite(radius)) return sides;

  // From the centre in model units to samples: the bounding sphere fills the view.
  const double perUnit = viewResolution / (2 * radius), middle = (viewResolution - 1) / 2.0;
  const std::size_t n = mesh.points.size();
  // The golden angle, pi (3 - sqrt 5), by its cosine and sine: the directions come from additions,
  // products and square roots only, which round alike on every machine, the page's too.
  constexpr double turnCos = -0.7373688780783197, turnSin = 0.6754902942615238;
  // The pairs of views dealt out among threads by a fixed rule; the counts are whole numbers, so
  // their sum is the same whichever thread finishes first.
  const auto views = [&](int first, int stride, std::vector<SidesSeen>& counted) {
    DepthBuffer buffer(1e-7 * radius);
    std::vector<double> across(n), up(n), deep(n);
    double cosine = 1, sine = 0;  // of k times the golden angle
    for (int k = 0; k < viewPairs; ++k) {
      if (k > 0) {
        const double c = cosine * turnCos - sine * turnSin;
        sine = sine * turnCos + cosine * turnSin;
        cosine = c;
      }
      if (k % stride != first) continue;
      // A Fibonacci sphere: the directions spread evenly, the same every run.
      const double z = 1 - (2 * k + 1) / static_cast<double>(viewPairs);
      const double rho = std::sqrt(1 - z * z);
      const Vector d{rho * cosine, rho * sine, z};
      const int least = std::abs(d[0]) <= std::abs(d[1]) && std::abs(d[0]) <= std::abs(d[2]) ? 0
                        : std::abs(d[1]) <= std::abs(d[2])                                   ? 1
                                                                                             : 2;
      Vector axis{0, 0, 0};
      axis[least] = 1;
      const Vector u = normalised(cross(axis, d));
      const Vector w = cross(d, u);  // u x w = d: a right-handed view
      for (std::size_t v = 0; v < n; ++v) {
        const Point& p = mesh.points[v];
        const Vector r{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        across[v] = dot(r, u) * perUnit, up[v] = dot(r, w) * perUnit, deep[v] = dot(r, d);
      }
      // Along d, then along -d with the view (u, -w, -d): the same grid mirrored, the same tests.
      for (const double sign : {1.0, -1.0}) {
        buffer.clear();
        for (std::size_t f = 0; f < mesh.triangles.size(); ++f) {
          const Triangle& t = mesh.triangles[f];
          buffer.draw({middle + across[t[0]], middle + across[t[1]], middle + across[t[2]]},
                      {middle + sign * up[t[0]], middle + sign * up[t[1]], middle + sign * up[t[2]]},
                      {sign * deep[t[0]], sign * deep[t[1]], sign * deep[t[2]]}, static_cast<std::int32_t>(partOf[f]));
        }
        buffer.tally(counted);
      }
    }
  };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  const int threads = 1;  // a page built without threads
#else
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
#endif
  std::vector<std::vector<SidesSeen>> counts(static_cast<std::size_t>(threads), std::vector<SidesSeen>(parts));
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t) {
    auto& counted = counts[static_cast<std::size_t>(t)];
    try {
      workers.emplace_back(views, t, threads, std::ref(counted));
    } catch (const std::system_error&) {
      views(t, threads, counted);  // no thread to be had: the same views here
    }
  }
  views(0, threads, counts[0]);
  for (std::thread& worker : workers) worker.join();
  for (const auto& counted : counts) {
    for (std::size_t part = 0; part < parts; ++part) {
      sides[part].front += counted[part].front;
      sides[part].back += counted[part].back;
    }
  }
  return sides;
}

}  // namespace sv::plgconvert
