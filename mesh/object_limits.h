// What an object file may hold, as the reader takes it: the facts the tools that write object
// files share with it.
#pragma once

namespace sv {

// Vertex and face numbers are 16-bit: at most this many points, and as many polygons.
inline constexpr int plgCountLimit = 32767;

// The colour written on every polygon line; the reader reads it and ignores it (the shade comes
// from the light).
inline constexpr int plgColour = 15;

}  // namespace sv
