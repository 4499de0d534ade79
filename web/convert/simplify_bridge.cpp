// plgconvert's simplifier calls in the page, answered by the mesh optimisation library's own
// WebAssembly build (the npm package, version 0.18 as the native build's library), through the page.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "tools/plgconvert/triangle_mesh.h"
#include "web/convert/meshopt/meshoptimizer.h"

namespace {

// The page's side of the call (simplifyInHeap in model_import.js) reads the arguments from the heap
// and writes the result into it.
EM_JS(std::size_t, simplifyInLibrary,
      (unsigned* destination, const unsigned* indices, std::size_t indexCount, const float* positions,
       std::size_t vertexCount, std::size_t target, float targetError, unsigned options, float* resultError),
      {return Module['simplifyInHeap'](HEAPU32, HEAPF32, destination, indices, indexCount, positions, vertexCount,
                                       target, targetError, options, resultError)});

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
extern "C" std::size_t meshopt_simplifySloppy(unsigned int*, const unsigned int*, std::size_t, const float*,
                                              std::size_t, std::size_t, std::size_t, float, float*) {
  throw sv::plgconvert::ConvertError(
      "the page cannot simplify this model far enough (the grid simplifier it would take is not in the page's "
      "library); convert it with plgconvert");
}
