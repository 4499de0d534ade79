// The two entries of the mesh optimisation library that plgconvert's simplification calls, with the
// library's own signatures; in the page they are answered by the library's WebAssembly build
// (simplify_bridge.cpp), so fit_limits.cpp compiles there unchanged.
#pragma once

#include <cstddef>

extern "C" {
std::size_t meshopt_simplify(unsigned int* destination, const unsigned int* indices, std::size_t index_count,
                             const float* vertex_positions, std::size_t vertex_count,
                             std::size_t vertex_positions_stride, std::size_t target_index_count, float target_error,
                             unsigned int options, float* result_error);
std::size_t meshopt_simplifySloppy(unsigned int* destination, const unsigned int* indices, std::size_t index_count,
                                   const float* vertex_positions, std::size_t vertex_count,
                                   std::size_t vertex_positions_stride, std::size_t target_index_count,
                                   float target_error, float* result_error);
}
