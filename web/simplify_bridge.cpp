// plgconvert's simplifier calls in the page, answered by the mesh optimisation library's own
// WebAssembly build (the npm package, version 0.18 as the native build's), which the page hands in
// as Module.simplifier.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "tools/plgconvert/triangle_mesh.h"
#include "web/meshopt/meshoptimizer.h"

namespace {

// The package's wrapper takes the number of floats for the number of vertices, so the library
// reads three times the positions it was given, from whatever its heap held. That heap is filled
// first with copies of one point inside the box that no vertex occupies: those phantom vertices
// then change neither the box the library scales by nor the wedges of any real vertex, and the
// result is the one the native library gives.
EM_JS(std::size_t, simplifyInLibrary,
      (unsigned* destination, const unsigned* indices, std::size_t indexCount, const float* positions,
       std::size_t vertexCount, std::size_t target, float targetError, unsigned options, float* resultError), {
  const simplifier = Module['simplifier'];
  const corners = HEAPU32.slice(indices >> 2, (indices >> 2) + indexCount);
  const floats = HEAPF32.slice(positions >> 2, (positions >> 2) + vertexCount * 3);
  const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < floats.length; i++) {
    low[i % 3] = Math.min(low[i % 3], floats[i]);
    high[i % 3] = Math.max(high[i % 3], floats[i]);
  }
  const taken = new Set();
  for (let v = 0; v < vertexCount; v++) taken.add(floats[3 * v] + ',' + floats[3 * v + 1] + ',' + floats[3 * v + 2]);
  let phantom = low.slice();
  for (let k = 1; taken.has(phantom.join(',')); k++) {
    phantom = [0, 1, 2].map(axis => Math.fround(low[axis] + (high[axis] - low[axis]) * ((k * [7, 11, 13][axis]) % 97) / 97));
  }
  // The library's heap: its error, the output indices, then the positions; floats past the real ones
  // are the phantom point, in step with the vertices.
  const fillerLength = Math.ceil((1 + indexCount + vertexCount * 9) / 3) * 3;
  const filler = new Float32Array(fillerLength);
  for (let j = 1 + indexCount; j < fillerLength; j++) filler[j] = phantom[(j - 1 - indexCount) % 3];
  simplifier.getScale(filler, 3);
  const result = simplifier.simplify(corners, floats, 3, target, targetError, (options & 1) ? ['LockBorder'] : []);
  HEAPU32.set(result[0], destination >> 2);
  if (resultError) HEAPF32[resultError >> 2] = result[1];
  return result[0].length;
});

}  // namespace

extern "C" std::size_t meshopt_simplify(unsigned int* destination, const unsigned int* indices, std::size_t index_count,
                                        const float* vertex_positions, std::size_t vertex_count,
                                        std::size_t vertex_positions_stride, std::size_t target_index_count,
                                        float target_error, unsigned int options, float* result_error) {
  if (vertex_positions_stride != sizeof(float) * 3) throw std::logic_error("the page simplifies packed positions only");
  return simplifyInLibrary(destination, indices, index_count, vertex_positions, vertex_count, target_index_count,
                           target_error, options, result_error);
}

// The package's build of this version has no grid simplifier.
extern "C" std::size_t meshopt_simplifySloppy(unsigned int*, const unsigned int*, std::size_t, const float*, std::size_t,
                                              std::size_t, std::size_t, float, float*) {
  throw sv::plgconvert::ConvertError(
      "the page cannot simplify this model far enough (the grid simplifier it would take is not in the page's "
      "library); convert it with plgconvert");
}
