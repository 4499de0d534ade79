// Depth ordering of the draw list: ascending depth key, face numbers moved with their keys.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"

namespace sv {

// Working space of the fast sort, sized once for the longest list it will be given; the sort
// itself then allocates nothing.
struct DepthSortScratch {
  // Room for lists of up to `length` positions.
  void reserve(int length);
  int capacity() const { return static_cast<int>(sortedKey.size()); }

  struct Entry {
    float key;
    std::int16_t face;
  };
  // The list in ascending order.
  std::vector<float> sortedKey;
  std::vector<std::int16_t> sortedFace;
  std::vector<Entry> entries;         // the list while it is sorted by comparisons
  std::vector<std::uint32_t> place;   // each key's place in the span of values
  std::vector<std::uint32_t> counts;  // of the places' digits, then where each digit's keys go
  std::vector<std::uint32_t> byLow;   // the list in order of the places' low digits
  std::vector<float> tiedKeys;        // the values of the runs of equal keys sorted as written
  std::vector<float> runKeys;         // the values of every run of equal keys
  // The quicksort's order of a list of equalLength equal keys, as positions from its start.
  std::vector<std::int16_t> equalOrder;
  int equalLength = 0;
};

// Sorts positions lo..hi of depthKey, and drawList with it, leaving exactly what the written
// quicksort (sortFacesPlain) leaves, equal keys included. Short lists go to the quicksort itself.
void sortFaces(MeshStore& store, int lo, int hi, DepthSortScratch& scratch);

// The same, except that equal keys whose faces cannot write a pixel in common may come in another
// order: the frame drawn from the list is the same, and the quicksort's steps are run only for
// the equal keys whose faces can meet.
void sortFacesToDraw(MeshStore& store, int lo, int hi, DepthSortScratch& scratch);

// The plain twin: the written quicksort, whose exact steps fix the order of equal keys.
void sortFacesPlain(MeshStore& store, int lo, int hi);

}  // namespace sv
