// The plain renderer: every stage in its most direct form, for comparison only.
#include "bench/plain_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

namespace plain {

namespace {

// Renders a mesh as a Gouraud-shaded frame of bytes. The constructor works out what no angle
// changes, the face normals and the table of faces around each vertex. For each frame, renderFrame
// fills the depths, projected points, shades and draw order in that sequence, since later stages
// read earlier results, then fillTriangle cuts faces into rows that fillSpan writes to frame_.
constexpr float maxShade = 63.0f;

}  // namespace

Renderer::Renderer(Mesh mesh)
    : mesh_(std::move(mesh)), frame_(frameWidth * frameHeight, 0), screen_(frameWidth * frameHeight, 0) {
  const std::size_t points = mesh_.x.size(), faces = mesh_.faces.size();
  normals_.resize(faces);
  std::vector<int> count(points + 1, 0);
  for (std::size_t f = 0; f < faces; ++f) {
    const auto [p1, p2, p3] = mesh_.faces[f];
    const float ax = mesh_.x[p1] - mesh_.x[p2], ay = mesh_.y[p1] - mesh_.y[p2], az = mesh_.z[p1] - mesh_.z[p2];
    const float bx = mesh_.x[p2] - mesh_.x[p3], by = mesh_.y[p2] - mesh_.y[p3], bz = mesh_.z[p2] - mesh_.z[p3];
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A face without area keeps its zero normal instead of dividing by zero; renderFrame then
    // gives it shade 0 and still lists it as visible.
    normals_[f] =
        length != 0.0f ? std::array<float, 3>{nx / length, ny / length, nz / length} : std::array<float, 3>{nx, ny, nz};
    for (int p : mesh_.faces[f]) ++count[p + 1];
  }
  vertexFaceStart_.assign(points + 1, 0);
  // Running sum of the counts: vertices in 2, 3 and 1 faces give starts 0, 2, 5, 6, the last being
  // the list's length.
  for (std::size_t v = 0; v < points; ++v) vertexFaceStart_[v + 1] = vertexFaceStart_[v] + count[v + 1];
  vertexFaceList_.resize(vertexFaceStart_[points]);
  // A separate write position per vertex, so filling the list leaves the starts intact.
  std::vector<int> next(vertexFaceStart_.begin(), vertexFaceStart_.end() - 1);
  for (std::size_t f = 0; f < faces; ++f) {
    for (int p : mesh_.faces[f]) vertexFaceList_[next[p]++] = static_cast<int>(f);
  }
  rotY_.resize(points);
  projected_.resize(points);
  faceShade_.resize(faces);
  order_.reserve(faces);
}

void Renderer::renderFrame(float angleX, float angleY, float angleZ) {
  const float radians = std::numbers::pi_v<float> / 180.0f;
  const float sx = std::sin(angleX * radians), cx = std::cos(angleX * radians);
  const float sy = std::sin(angleY * radians), cy = std::cos(angleY * radians);
  const float sz = std::sin(angleZ * radians), cz = std::cos(angleZ * radians);
  // m[in][out]: Rx * Ry * Rz.
  const float m[3][3] = {
      {cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz},
      {-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz},
      {sy, -sx * cy, cx * cy},
  };

  const std::size_t points = mesh_.x.size(), faces = mesh_.faces.size();
  for (std::size_t v = 0; v < points; ++v) {
    const float x = mesh_.x[v], y = mesh_.y[v], z = mesh_.z[v];
    const float rx = m[0][0] * x + m[1][0] * y + m[2][0] * z;
    rotY_[v] = m[0][1] * x + m[1][1] * y + m[2][1] * z;
    const float rz = m[0][2] * x + m[1][2] * y + m[2][2] * z;
    // No perspective: rotated x and z become column and row around the frame's middle, and rotated
    // y serves as depth.
    projected_[v].x = rx + 160.0f;
    projected_[v].y = rz + 100.0f;
  }

  // Light from (1, 1, 1); a face is seen when its rotated normal points away from the viewer.
  order_.clear();
  for (std::size_t f = 0; f < faces; ++f) {
    const auto& n = normals_[f];
    float rotated[3];
    for (int out = 0; out < 3; ++out) rotated[out] = m[0][out] * n[0] + m[1][out] * n[1] + m[2][out] * n[2];
    // The light vector is not scaled to unit length, so a component sum of 0.5 gives 31.5 and sums
    // of 1 or more clamp to 63. Hidden faces are shaded too, because the vertex averages below
    // include them.
    faceShade_[f] = std::clamp((rotated[0] + rotated[1] + rotated[2]) * maxShade, 0.0f, maxShade);
    if (rotated[1] >= 0.0f) {
      const auto [p1, p2, p3] = mesh_.faces[f];
      order_.push_back({(rotY_[p1] + rotY_[p2] + rotY_[p3]) / 3.0f, static_cast<int>(f)});
    }
  }
  for (std::size_t v = 0; v < points; ++v) {
    const int first = vertexFaceStart_[v], last = vertexFaceStart_[v + 1];
    float sum = 0.0f;
    for (int k = first; k < last; ++k) sum += faceShade_[vertexFaceList_[k]];
    projected_[v].shade = last > first ? sum / static_cast<float>(last - first) : 0.0f;
  }

  // Painter's order: the farthest (largest depth) first.
  std::sort(order_.begin(), order_.end(), [](const DepthEntry& a, const DepthEntry& b) { return a.depth > b.depth; });
  for (const DepthEntry& entry : order_) {
    const auto [p1, p2, p3] = mesh_.faces[entry.face];
    fillTriangle(projected_[p1], projected_[p2], projected_[p3]);
  }

  std::memcpy(screen_.data(), frame_.data(), frame_.size());
  std::memset(frame_.data(), 0, frame_.size());
}

// Rows whose centre lies inside the triangle, from the top corner down, each edge interpolated.
void Renderer::fillTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c) {
  if (b.y < a.y) std::swap(a, b);
  if (c.y < a.y) std::swap(a, c);
  if (c.y < b.y) std::swap(b, c);
  // The corners now run downwards; leaving on zero height keeps the divisions by c.y - a.y valid.
  if (c.y == a.y) return;

  const int yFirst = std::max(0, static_cast<int>(std::ceil(a.y)));
  // The bottom edge is exclusive: a triangle from 10.2 to 13.0 fills rows 11 and 12, leaving row
  // 13 to a neighbour that starts there.
  const int yLast = std::min(frameHeight - 1, static_cast<int>(std::ceil(c.y)) - 1);
  for (int y = yFirst; y <= yLast; ++y) {
    const float row = static_cast<float>(y);
    const float t = (row - a.y) / (c.y - a.y);
    float xLong = a.x + t * (c.x - a.x), sLong = a.shade + t * (c.shade - a.shade);
    float xShort, sShort;
    // The strict test protects both divisions: this branch needs b.y above row, the other needs
    // c.y above it, so neither edge is flat.
    if (row < b.y) {
      const float u = (row - a.y) / (b.y - a.y);
      xShort = a.x + u * (b.x - a.x);
      sShort = a.shade + u * (b.shade - a.shade);
    } else {
      const float u = (row - b.y) / (c.y - b.y);
      xShort = b.x + u * (c.x - b.x);
      sShort = b.shade + u * (c.shade - b.shade);
    }
    // The long edge may lie on either side; after this swap xLong holds the left end.
    if (xShort < xLong) {
      std::swap(xShort, xLong);
      std::swap(sShort, sLong);
    }
    fillSpan(y, xLong, sLong, xShort, sShort);
  }
}

void Renderer::fillSpan(int y, float xLeft, float sLeft, float xRight, float sRight) {
  if (xRight <= xLeft) return;
  const int xFirst = std::max(0, static_cast<int>(std::ceil(xLeft)));
  const int xLast = std::min(frameWidth - 1, static_cast<int>(std::ceil(xRight)) - 1);
  const float step = (sRight - sLeft) / (xRight - xLeft);
  // Moves the shade on to the first drawn column, also when clipped at 0: from 20 at 10.25 with
  // step 2, column 11 starts at 21.5, stored as 21.
  float shade = sLeft + (static_cast<float>(xFirst) - xLeft) * step;
  std::uint8_t* row = frame_.data() + y * frameWidth;
  for (int x = xFirst; x <= xLast; ++x) {
    row[x] = static_cast<std::uint8_t>(shade);
    shade += step;
  }
}

}  // namespace plain
