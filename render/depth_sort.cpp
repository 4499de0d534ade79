// The depth sort: a quicksort around the middle key whose exact steps fix the order of equal keys.
#include "render/depth_sort.h"

#include <utility>

namespace sv {

void sortFaces(MeshStore& store, int lo, int hi) {
  float* key = store.depthKey.data();
  std::int16_t* face = store.drawList.data();
  // Positions are 32-bit so a long list neither overflows lo + hi nor runs off its end. The larger
  // sub-range is sorted in the loop and the smaller by the call, which keeps the depth logarithmic.
  while (lo < hi) {
    int i = lo, j = hi;
    const float pivot = key[(lo + hi) / 2];
    while (i <= j) {
      while (key[i] < pivot) ++i;
      while (key[j] > pivot) --j;
      if (i <= j) {
        std::swap(face[i], face[j]);
        std::swap(key[i], key[j]);
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      if (lo < j) sortFaces(store, lo, j);
      lo = i;
    } else {
      if (i < hi) sortFaces(store, i, hi);
      hi = j;
    }
  }
}

}  // namespace sv
