// Face shading with one fixed light, back-face culling, the draw list, and vertex shades.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"
#include "render/render_state.h"

namespace sv {

// Expects visibleCount 0; lists the faces whose rotated normal has y >= 0, in face order.
void shadeFaces(MeshStore& store, const RenderState& render, float maxShade);
// The same one face at a time, as first written: the definition the tuned loop must meet.
void shadeFacesPlain(MeshStore& store, const RenderState& render, float maxShade);

// The two halves of shadeFaces, for faces in parts: shades faces first..last and writes the seen
// ones, in order, from seenFaces[0] on (nothing past seenFaces[last - first]); returns how many.
int shadeFaceRange(MeshStore& store, const RenderState& render, float maxShade, int first, int last,
                   std::int16_t* seenFaces);
// The depth keys of draw-list positions first..last.
void keyListedFaces(MeshStore& store, int first, int last);

// Every vertex gets the mean shade of the faces listed for it (0 when none is), one vertex at a
// time: the definition the tuned averageVertexShades must meet.
void averageVertexShadesPlain(MeshStore& store);

// The vertices in groups of one face count, and each group's faces slot by slot, so that vertex
// shades can be worked out several vertices at a time with no count to branch on. Made once at
// start-up from the vertex-face table.
struct VertexShadeOrder {
  struct Group {
    int first, end;  // positions first..end-1
    int faces;       // listed for each of them
    int table;       // where their faces start in face: slot j of position p at table + j * (end - first) + p - first
  };
  std::vector<std::int32_t> vertex;  // by position
  std::vector<std::int32_t> face;
  std::vector<Group> groups;

  int positions() const { return static_cast<int>(vertex.size()); }
};
void buildVertexShadeOrder(const MeshStore& store, VertexShadeOrder& order);
// averageVertexShades for the vertices at positions first..last of the order (so for all of them
// over 0..positions() - 1), each vertex's faces added in the table's order as there.
void averageVertexShades(MeshStore& store, const VertexShadeOrder& order, int first, int last);

}  // namespace sv
