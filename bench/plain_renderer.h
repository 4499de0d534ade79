// The yardstick the viewer's frame cost is measured against: the same job as a pass, written the
// obvious way in plain C++ on plain arrays (float scanline Gouraud, std::sort by mean depth,
// painter's order, the frame cleared and copied every frame). It is neither tuned nor slowed, and
// it is not meant to match the viewer's pixels, only its work.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace plain {

inline constexpr int frameWidth = 320;
inline constexpr int frameHeight = 200;

// Points and triangles as the viewer holds them after preparation; corners count from 0.
struct Mesh {
  std::vector<float> x, y, z;
  std::vector<std::array<int, 3>> faces;
};

class Renderer {
 public:
  // Face normals and each vertex's faces are worked out here, once.
  explicit Renderer(Mesh mesh);

  // One frame at these angles (degrees): rotate, project, shade, cull, sort, draw farthest first,
  // copy the frame to the screen and clear it.
  void renderFrame(float angleX, float angleY, float angleZ);

  const std::vector<std::uint8_t>& screen() const { return screen_; }
  int visibleFaces() const { return static_cast<int>(order_.size()); }

 private:
  struct ScreenVertex {
    float x, y, shade;
  };
  struct DepthEntry {
    float depth;
    int face;
  };

  void fillTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c);
  void fillSpan(int y, float xLeft, float sLeft, float xRight, float sRight);

  Mesh mesh_;
  std::vector<std::array<float, 3>> normals_;
  std::vector<int> vertexFaceStart_, vertexFaceList_;  // faces of vertex v: [start[v], start[v+1])

  std::vector<float> rotY_, faceShade_;
  std::vector<ScreenVertex> projected_;
  std::vector<DepthEntry> order_;
  std::vector<std::uint8_t> frame_, screen_;
};

}  // namespace plain
