// The depth sort: a quicksort around the middle key whose exact steps fix the order of equal keys,
// and a faster way to the same result.
//
// Where no two keys are equal, ascending order alone fixes the result, so any sort gives it; here
// the keys are dealt into buckets by value and each bucket is sorted on its own. Only equal keys
// need the quicksort's own steps, and only within the sub-ranges that can hold them: a sub-range
// whose keys lie in a span of values without an equal pair ends up holding exactly its positions
// of the ascending order, which is already known. So the quicksort runs only where equal keys are.
#include "render/depth_sort.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sv {

namespace {

// Shorter lists are quicker to sort as written than to put in order by buckets.
constexpr int bucketsFrom = 64;
// Longer buckets (keys crowded into a narrow span) are sorted by comparisons alone.
constexpr int insertionMost = 24;

using Entry = DepthSortScratch::Entry;

struct Split {
  int i, j;
  float pivot;
};

// One partition of the written quicksort (quickSortFaces): i and j where the scans end.
Split partitionAsWritten(float* key, std::int16_t* face, int lo, int hi) {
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
  return {i, j, pivot};
}

// The written quicksort on the store, with one shortcut that keeps its result: a sub-range whose
// span of values holds no equal pair takes its positions of the ascending order instead of being
// sorted, since no order of steps can arrange distinct keys any other way.
class Sorter {
 public:
  // ordered: the ascending order of the positions from base on; tied: the keys that occur more
  // than once, ascending.
  Sorter(MeshStore& store, int base, const Entry* ordered, const float* tied, int tiedCount)
      : key_(store.depthKey.data()),
        face_(store.drawList.data()),
        base_(base),
        ordered_(ordered),
        tiedBegin_(tied),
        tiedEnd_(tied + tiedCount) {}

  // Keys of lo..hi all lie in [least, most].
  void sort(int lo, int hi, float least, float most) {
    while (lo < hi) {
      if (!anyTiedWithin(least, most)) {
        takeOrdered(lo, hi);
        return;
      }
      const Split s = partitionAsWritten(key_, face_, lo, hi);
      // The smaller sub-range by the call, the larger in the loop: the depth stays logarithmic.
      if (s.j - lo < hi - s.i) {
        if (lo < s.j) sort(lo, s.j, least, s.pivot);
        lo = s.i;
        least = s.pivot;
      } else {
        if (s.i < hi) sort(s.i, hi, s.pivot, most);
        hi = s.j;
        most = s.pivot;
      }
    }
  }

 private:
  bool anyTiedWithin(float least, float most) const {
    const float* first = std::lower_bound(tiedBegin_, tiedEnd_, least);
    return first != tiedEnd_ && *first <= most;
  }

  void takeOrdered(int lo, int hi) {
    for (int k = lo; k <= hi; ++k) {
      key_[k] = ordered_[k - base_].key;
      face_[k] = ordered_[k - base_].face;
    }
  }

  float* key_;
  std::int16_t* face_;
  int base_;
  const Entry* ordered_;
  const float* tiedBegin_;
  const float* tiedEnd_;
};

// The keys of lo..hi in ascending order into scratch.order, equal keys in no particular order;
// false, with nothing done, when a key is NaN. Buckets split the span of values evenly, and a
// bucket number never falls as the key rises, so sorting each bucket sorts the whole.
bool orderAscending(const MeshStore& store, int lo, int n, DepthSortScratch& scratch) {
  const float* key = store.depthKey.data() + lo;
  const std::int16_t* face = store.drawList.data() + lo;
  float least = key[0], most = key[0];
  bool anyNaN = false;
  for (int k = 0; k < n; ++k) {
    anyNaN |= key[k] != key[k];
    least = std::min(least, key[k]);
    most = std::max(most, key[k]);
  }
  if (anyNaN) return false;

  Entry* const order = scratch.order.data();
  const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  const double span = static_cast<double>(most) - least;
  if (!(span > 0 && span < std::numeric_limits<double>::infinity())) {
    // All keys equal, or an infinity among them.
    for (int k = 0; k < n; ++k) order[k] = {key[k], face[k]};
    std::sort(order, order + n, byKey);
    return true;
  }

  const int buckets = 2 * n + 1;
  const double scale = buckets / span;
  std::uint32_t* const end = scratch.bucketEnd.data();
  std::int32_t* const bucketOf = scratch.bucketOf.data();
  std::fill(end, end + buckets + 1, 0u);
  for (int k = 0; k < n; ++k) {
    const int b = std::min(buckets - 1, static_cast<int>((static_cast<double>(key[k]) - least) * scale));
    bucketOf[k] = b;
    ++end[b + 1];
  }
  bool crowded = false;
  for (int b = 0; b < buckets; ++b) {
    crowded |= end[b + 1] > static_cast<std::uint32_t>(insertionMost);
    end[b + 1] += end[b];
  }
  // end[b] is where bucket b starts, and after dealing, where it ends.
  for (int k = 0; k < n; ++k) order[end[bucketOf[k]]++] = {key[k], face[k]};

  // Crowded buckets are sorted first, so that one insertion pass over the whole list, which then
  // meets only the few keys out of order within a bucket, finishes it.
  if (crowded) {
    std::uint32_t first = 0;
    for (int b = 0; b < buckets; ++b) {
      if (end[b] - first > static_cast<std::uint32_t>(insertionMost)) std::sort(order + first, order + end[b], byKey);
      first = end[b];
    }
  }
  for (int k = 1; k < n; ++k) {
    if (!(order[k].key < order[k - 1].key)) continue;
    const Entry e = order[k];
    int at = k;
    for (; at > 0 && order[at - 1].key > e.key; --at) order[at] = order[at - 1];
    order[at] = e;
  }
  return true;
}

}  // namespace

void DepthSortScratch::reserve(int entries) {
  if (entries <= capacity()) return;
  const auto size = static_cast<std::size_t>(entries);
  order.assign(size, Entry{});
  bucketEnd.assign(2 * size + 2, 0);
  bucketOf.assign(size, 0);
  tiedKeys.assign(size, 0.0f);
}

void sortFaces(MeshStore& store, int lo, int hi, DepthSortScratch& scratch) {
  const int n = hi - lo + 1;
  if (n < bucketsFrom) {
    quickSortFaces(store, lo, hi);
    return;
  }
  scratch.reserve(n);
  if (!orderAscending(store, lo, n, scratch)) {
    // A NaN: the quicksort leaves no ascending order to take positions from.
    quickSortFaces(store, lo, hi);
    return;
  }

  // Neighbours in the ascending order that are not strictly ascending are equal keys.
  const Entry* ordered = scratch.order.data();
  float* tied = scratch.tiedKeys.data();
  int tiedCount = 0;
  for (int k = 1; k < n; ++k) {
    if (!(ordered[k - 1].key < ordered[k].key) && (tiedCount == 0 || tied[tiedCount - 1] != ordered[k].key)) {
      tied[tiedCount++] = ordered[k].key;
    }
  }
  constexpr float infinity = std::numeric_limits<float>::infinity();
  Sorter(store, lo, ordered, tied, tiedCount).sort(lo, hi, -infinity, infinity);
}

void quickSortFaces(MeshStore& store, int lo, int hi) {
  float* key = store.depthKey.data();
  std::int16_t* face = store.drawList.data();
  // Positions are 32-bit so a long list neither overflows lo + hi nor runs off its end. The larger
  // sub-range is sorted in the loop and the smaller by the call, which keeps the depth logarithmic.
  while (lo < hi) {
    const auto [i, j, pivot] = partitionAsWritten(key, face, lo, hi);
    if (j - lo < hi - i) {
      if (lo < j) quickSortFaces(store, lo, j);
      lo = i;
    } else {
      if (i < hi) quickSortFaces(store, i, hi);
      hi = j;
    }
  }
}

}  // namespace sv
