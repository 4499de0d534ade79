// The mesh store: the one object's arrays and the per-vertex and per-face arrays that each frame
// works out afresh, sized once from the header's counts. Element 0 of every vertex or face dimension
// exists and stays zero; numbers count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sv {

inline constexpr int polyVertSlots = 6;     // slots 1..3 used
inline constexpr int normalComponents = 3;  // components 1..3
inline constexpr int vertFaceSlots = 21;    // slots 1..19 faces, slot 20 the count
inline constexpr int maxFacesPerVertex = 19;
inline constexpr int faceCountSlot = 20;

struct MeshStore {
  std::string objectFileName;
  std::string objectName;
  float nPoints = 0;
  float nPolys = 0;
  std::int16_t visibleCount = 0;

  // Upper indices of the vertex and face dimensions: the counts rounded to nearest, ties to even.
  int pointBound = 0;
  int polyBound = 0;

  // Object arrays.
  std::vector<float> vertX, vertY, vertZ;
  std::vector<std::int16_t> polyVert;   // face x slot
  std::vector<float> faceNormal;        // component x face: each component's run, for the lanes
  std::vector<std::int16_t> vertFaces;  // vertex x slot

  // Per-frame arrays, per vertex: the transform's output and the vertex shades.
  std::vector<float> rotX, rotY, rotZ;
  std::vector<std::int16_t> screenX, screenY;
  // A vertex whose projection does not fit a 16-bit column or row this frame; its faces are skipped.
  std::vector<std::uint8_t> offRange;
  std::vector<float> vertShade;
  // Per-frame arrays, per face: the shades, and the draw list with its depth keys.
  std::vector<float> faceShade;
  std::vector<float> depthKey;
  std::vector<std::int16_t> drawList;

  std::int16_t& corner(int face, int slot) { return polyVert[face * polyVertSlots + slot]; }
  std::int16_t corner(int face, int slot) const { return polyVert[face * polyVertSlots + slot]; }
  float& normal(int face, int component) { return faceNormal[normalAt(face, component)]; }
  float normal(int face, int component) const { return faceNormal[normalAt(face, component)]; }
  // Where component 1, 2 or 3 of the face's normal is.
  std::size_t normalAt(int face, int component) const {
    return static_cast<std::size_t>(component - 1) * (static_cast<std::size_t>(polyBound) + 1) +
           static_cast<std::size_t>(face);
  }
  std::int16_t& vertFace(int vertex, int slot) { return vertFaces[vertex * vertFaceSlots + slot]; }
  std::int16_t vertFace(int vertex, int slot) const { return vertFaces[vertex * vertFaceSlots + slot]; }
};

// The upper index of an array dimension made from a count: nearest, ties to even.
int countBound(float count);

// Allocates the object and per-vertex/per-face arrays, all zero. Refuses counts that 16-bit
// vertex and face numbers cannot hold, and objects without a vertex (badObject).
void allocateMeshStore(MeshStore& store, float nPoints, float nPolys);

// depthKey and drawList for positions 0..nPolys.
void allocateDrawList(MeshStore& store);

}  // namespace sv
