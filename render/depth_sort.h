// Depth ordering of the draw list: ascending depth key, face numbers moved with their keys.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"

namespace sv {

// Working space of the fast sort, sized once for the longest list it will be given; the sort
// itself then allocates nothing.
struct DepthSortScratch {
  // Room for lists of up to `entries` positions.
  void reserve(int entries);
  int capacity() const { return static_cast<int>(order.size()); }

  struct Entry {
    float key;
    std::int16_t face;
  };
  std::vector<Entry> order;  // the list in ascending order
  std::vector<std::uint32_t> bucketEnd;
  std::vector<std::int32_t> bucketOf;
  std::vector<float> tiedKeys;
};

// Sorts positions lo..hi of depthKey, and drawList with it, leaving exactly what the written
// quicksort (quickSortFaces) leaves, equal keys included. Short lists go to the quicksort itself.
void sortFaces(MeshStore& store, int lo, int hi, DepthSortScratch& scratch);

// The plain twin: the written quicksort, whose exact steps fix the order of equal keys.
void quickSortFaces(MeshStore& store, int lo, int hi);

}  // namespace sv
