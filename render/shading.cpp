// Face shading, back-face culling and vertex shades.
#include "render/shading.h"

#include <algorithm>

#include "render/face_light.h"
#include "render/lane_kernels.h"

namespace sv {

namespace {

// Lists face f with the mean rotated depth of its corners as its key.
inline void listFace(MeshStore& store, int f) {
  const int k = ++store.visibleCount;
  store.drawList[k] = static_cast<std::int16_t>(f);
  const double sum = static_cast<double>(store.rotY[store.corner(f, 1)]) + store.rotY[store.corner(f, 2)] +
                     store.rotY[store.corner(f, 3)];
  store.depthKey[k] = static_cast<float>(sum / 3);
}

// Face f's shade into faceShade; true when it faces the viewer.
inline bool shadeFace(MeshStore& store, const FaceLight& w, float maxShade, int f) {
  const double nx = store.normal(f, 1), ny = store.normal(f, 2), nz = store.normal(f, 3);
  float a, b;
  light::terms(w, nx, ny, nz, a, b);
  store.faceShade[f] = light::shade<float, double>(a, b, maxShade);
  return light::seen(b);
}

// Faces first..last, one at a time.
void shadeRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last) {
  const FaceLight weights(render);
  for (int f = first; f <= last; ++f) {
    if (shadeFace(store, weights, maxShade, f)) listFace(store, f);
  }
}

}  // namespace

int shadeFaceRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last,
                   std::int16_t* seenFaces) {
  const FaceLight w(render);
  int seenCount = 0;
  const int rest = lanes::kernels().shadeFaces(store, w, maxShade, first, last, seenFaces, seenCount);
  // Listed without a branch: each face is written to the next place, which it keeps when seen
  // (so nothing is written past the place of the range's last face).
  for (int f = rest; f <= last; ++f) {
    seenFaces[seenCount] = static_cast<std::int16_t>(f);
    seenCount += shadeFace(store, w, maxShade, f) ? 1 : 0;
  }
  return seenCount;
}

void keyListedFaces(MeshStore& store, int first, int last) {
  for (int k = lanes::kernels().keyFaces(store, first, last); k <= last; ++k) {
    const int face = store.drawList[k];
    const double sum = static_cast<double>(store.rotY[store.corner(face, 1)]) + store.rotY[store.corner(face, 2)] +
                       store.rotY[store.corner(face, 3)];
    store.depthKey[k] = static_cast<float>(sum / 3);
  }
}

void shadeFaces(MeshStore& store, const RenderState& render, float maxShade) {
  // The faces 1..nPolys (a count read as a float, so its whole part).
  const int count = static_cast<int>(store.nPolys);
  const int before = store.visibleCount;
  const int seen = shadeFaceRange(store, render, maxShade, 1, count, &store.drawList[before + 1]);
  keyListedFaces(store, before + 1, before + seen);
  store.visibleCount = static_cast<std::int16_t>(before + seen);
}

void shadeFacesPlain(MeshStore& store, const RenderState& render, float maxShade) {
  shadeRange(store, render, maxShade, 1, static_cast<int>(store.nPolys));
}

namespace {

// The mean shade of vertex v's faces, added in the table's order.
inline float meanShade(const MeshStore& store, int v) {
  const int n = store.vertFace(v, faceCountSlot);
  float sum = 0.0f;
  for (int j = 1; j <= n; ++j) sum = store.faceShade[store.vertFace(v, j)] + sum;
  return n > 0 ? static_cast<float>(static_cast<double>(sum) / n) : 0.0f;
}

}  // namespace

void averageVertexShadesPlain(MeshStore& store) {
  for (int v = 1; v <= static_cast<int>(store.nPoints); ++v) store.vertShade[v] = meanShade(store, v);
}

void buildVertexShadeOrder(const MeshStore& store, VertexShadeOrder& order) {
  const int points = static_cast<int>(store.nPoints);
  int counted[maxFacesPerVertex + 1] = {};
  for (int v = 1; v <= points; ++v) ++counted[store.vertFace(v, faceCountSlot)];
  order.vertex.assign(static_cast<std::size_t>(points), 0);
  order.groups.clear();
  int position = 0, table = 0;
  for (int n = 0; n <= maxFacesPerVertex; ++n) {
    if (counted[n] > 0) order.groups.push_back({position, position + counted[n], n, table});
    position += counted[n];
    table += n * counted[n];
  }
  order.face.assign(static_cast<std::size_t>(table), 0);
  int next[maxFacesPerVertex + 1] = {}, groupOf[maxFacesPerVertex + 1] = {};
  for (std::size_t g = 0; g < order.groups.size(); ++g) {
    next[order.groups[g].faces] = order.groups[g].first;
    groupOf[order.groups[g].faces] = static_cast<int>(g);
  }
  for (int v = 1; v <= points; ++v) {
    const int n = store.vertFace(v, faceCountSlot);
    const int p = next[n]++;
    order.vertex[static_cast<std::size_t>(p)] = v;
    const VertexShadeOrder::Group& group = order.groups[static_cast<std::size_t>(groupOf[n])];
    const int length = group.end - group.first;
    for (int j = 0; j < n; ++j) {
      order.face[static_cast<std::size_t>(group.table + j * length + p - group.first)] = store.vertFace(v, j + 1);
    }
  }
}

void averageVertexShades(MeshStore& store, const VertexShadeOrder& order, int first, int last) {
  for (const VertexShadeOrder::Group& group : order.groups) {
    const int end = std::min(group.end, last + 1);
    int p = std::max(group.first, first);
    if (p >= end) continue;
    p = lanes::kernels().averageShades(store, order, group, p, end);
    for (; p < end; ++p) {
      const int v = order.vertex[static_cast<std::size_t>(p)];
      store.vertShade[v] = meanShade(store, v);
    }
  }
}

}  // namespace sv
