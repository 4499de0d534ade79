// The depth sort: a quicksort around the middle key whose exact steps fix the order of equal keys,
// and a faster way to the same result.
//
// Where no two keys are equal, ascending order alone fixes the result, so any sort gives it; here
// each key's place in the span of values, finely quantised, is sorted by two counting passes, and
// the few keys that share a place are put in order by insertion. Only equal keys need the
// quicksort's own steps, and only within the sub-ranges that can hold them: a sub-range whose keys
// lie in a span of values without an equal pair ends up holding exactly its positions of the
// ascending order, which is already known. So the quicksort runs only where equal keys are.
#include "render/depth_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "render/face_reach.h"
#include "render/lanes.h"

namespace sv {

namespace {

// Shorter lists are quicker to sort as written than by places.
constexpr int placesFrom = 64;
// Positions in the list travel in 16 bits beside a digit (face numbers allow no longer lists).
constexpr int placesUpTo = 65535;

using Entry = DepthSortScratch::Entry;
using namespace lanes;
// Four lanes: every x86-64 has them, and so has WebAssembly SIMD128.
constexpr Simd<float, 4> df;
constexpr Simd<std::int32_t, 4> di;

struct Split {
  int i, j;
  float pivot;
};

// The written quicksort's scans and swaps from i and j on, until they cross.
Split scanAsWritten(float* key, std::int16_t* face, int i, int j, float pivot) {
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

// One partition of the written quicksort (sortFacesPlain): i and j where the scans end.
Split partitionAsWritten(float* key, std::int16_t* face, int lo, int hi) {
  return scanAsWritten(key, face, lo, hi, key[(lo + hi) / 2]);
}

// Bit b set where a scan stops at key[b], for eight keys: from the left where the key is not below
// the pivot, from the right where it is not above it.
template <bool fromLeft>
unsigned stopsInEight(const float* key, float pivot) {
  const auto p = Set(df, pivot);
  const auto stops = [&](const float* at) {
    const auto v = LoadU(df, at);
    return BitsFromMask(Not(fromLeft ? Lt(v, p) : Gt(v, p)));
  };
  return stops(key) | stops(key + 4) << 4;
}

// For each set of eight bits, the set bits' numbers one to a byte: rising, and as distances from
// bit 7 falling (from the top of eight keys down).
constexpr auto bitsRising = [] {
  std::array<std::uint64_t, 256> bytes{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (int b = 0, n = 0; b < 8; ++b) {
      if (bits >> b & 1) bytes[bits] |= static_cast<std::uint64_t>(b) << (8 * n++);
    }
  }
  return bytes;
}();
constexpr auto bitsFromTop = [] {
  std::array<std::uint64_t, 256> bytes{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (int b = 7, n = 0; b >= 0; --b) {
      if (bits >> b & 1) bytes[bits] |= static_cast<std::uint64_t>(7 - b) << (8 * n++);
    }
  }
  return bytes;
}();
constexpr std::uint64_t eachByte = 0x0101010101010101;
// How many bits each set holds (without a population count instruction, which x86-64 need not have).
constexpr auto bitCounts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned bits = 0; bits < 256; ++bits) counts[bits] = static_cast<std::uint8_t>(std::popcount(bits));
  return counts;
}();

// Which sides of a partition are sorted on: the other side's keys are about to be replaced by
// their ascending order, so only the kept side's half of each swap need be written.
enum class Kept { both, left, right };

// The same partition with the same swaps, found a block at a time without a branch on any key:
// the scans pair the k-th key from the left not below the pivot with the k-th from the right not
// above it, so both are listed block by block and swapped in pairs, while the blocks cannot
// cross. The written scans then finish from just past the last pair, as they would have. A branch
// per key, taken as the keys fall, is what the written partition spends most of its time on.
template <Kept kept>
Split partitionInBlocks(float* key, std::int16_t* face, int lo, int hi) {
  constexpr int block = 64;
  const float pivot = key[(lo + hi) / 2];
  int i = lo, j = hi;
  // Keys not yet scanned: l..r. Stops listed and not yet paired: fromLeft[leftAt..leftCount - 1]
  // as offsets up from leftBase, fromRight[rightAt..rightCount - 1] down from rightBase (room for
  // a group of eight written whole past the last).
  int l = lo, r = hi, leftBase = lo, rightBase = hi;
  std::uint8_t fromLeft[block + 8], fromRight[block + 8];
  int leftAt = 0, leftCount = 0, rightAt = 0, rightCount = 0;
  while (r - l + 1 >= 2 * block) {
    if (leftAt == leftCount) {
      leftAt = leftCount = 0;
      leftBase = l;
      for (int g = 0; g < block; g += 8) {
        const unsigned bits = stopsInEight<true>(key + l + g, pivot);
        const std::uint64_t offsets = bitsRising[bits] + eachByte * static_cast<std::uint64_t>(g);
        std::memcpy(fromLeft + leftCount, &offsets, sizeof offsets);
        leftCount += bitCounts[bits];
      }
      l += block;
    }
    if (rightAt == rightCount) {
      rightAt = rightCount = 0;
      rightBase = r;
      for (int g = 0; g < block; g += 8) {
        const unsigned bits = stopsInEight<false>(key + r - g - 7, pivot);
        const std::uint64_t offsets = bitsFromTop[bits] + eachByte * static_cast<std::uint64_t>(g);
        std::memcpy(fromRight + rightCount, &offsets, sizeof offsets);
        rightCount += bitCounts[bits];
      }
      r -= block;
    }
    const int pairs = std::min(leftCount - leftAt, rightCount - rightAt);
    for (int k = 0; k < pairs; ++k) {
      const int a = leftBase + fromLeft[leftAt + k], b = rightBase - fromRight[rightAt + k];
      if constexpr (kept == Kept::both) {
        std::swap(face[a], face[b]);
        std::swap(key[a], key[b]);
      } else if constexpr (kept == Kept::left) {
        face[a] = face[b];
        key[a] = key[b];
      } else {
        face[b] = face[a];
        key[b] = key[a];
      }
      i = a + 1;
      j = b - 1;
    }
    leftAt += pairs;
    rightAt += pairs;
  }
  // The scans below stop at the last pair at the latest, on the key swapped there: the pivot
  // stops them there alike where that half of the swap was not written.
  if constexpr (kept == Kept::left) {
    if (j < hi) key[j + 1] = pivot;
  } else if constexpr (kept == Kept::right) {
    if (i > lo) key[i - 1] = pivot;
  }
  return scanAsWritten(key, face, i, j, pivot);
}

// The written quicksort on lo..hi of key, and of face with it.
void quickSort(float* key, std::int16_t* face, int lo, int hi) {
  // Positions are 32-bit so a long list neither overflows lo + hi nor runs off its end. The larger
  // sub-range is sorted in the loop and the smaller by the call, which keeps the depth logarithmic.
  while (lo < hi) {
    const auto [i, j, pivot] = partitionAsWritten(key, face, lo, hi);
    if (j - lo < hi - i) {
      if (lo < j) quickSort(key, face, lo, j);
      lo = i;
    } else {
      if (i < hi) quickSort(key, face, i, hi);
      hi = j;
    }
  }
}

void sortByComparisons(float* key, std::int16_t* face, int n, Entry* entries);

// std::lower_bound without a branch on the values: the halves are chosen by a conditional move,
// since which half holds the value is no pattern a predictor learns.
const float* firstNotBelow(const float* first, const float* last, float value) {
  std::ptrdiff_t length = last - first;
  if (length == 0) return first;
  while (length > 1) {
    const std::ptrdiff_t half = length / 2;
    first = first[half - 1] < value ? first + half : first;
    length -= half;
  }
  return first + (*first < value ? 1 : 0);
}

// The written quicksort on the store, with one shortcut that keeps its result: a sub-range whose
// span of values holds no listed run of equal keys takes its positions of the ascending order
// instead of being sorted, since no order of steps can arrange distinct keys any other way.
// Runs left off the list (their faces are apart on the screen) may come in another order.
class Sorter {
 public:
  // orderedKey, orderedFace: the ascending order of the count positions from base on; tied: the
  // values of the listed runs, ascending; runs: the values of every run, ascending; entries: room
  // for count.
  Sorter(MeshStore& store, int base, int count, const float* orderedKey, const std::int16_t* orderedFace,
         const float* tied, int tiedCount, const float* runs, int runCount, Entry* entries)
      : key_(store.depthKey.data()),
        face_(store.drawList.data()),
        base_(base),
        count_(count),
        orderedKey_(orderedKey),
        orderedFace_(orderedFace),
        tiedBegin_(tied),
        tiedEnd_(tied + tiedCount),
        runBegin_(runs),
        runEnd_(runs + runCount),
        entries_(entries) {}

  // Keys of lo..hi all lie in [least, most].
  void sort(int lo, int hi, float least, float most) {
    while (lo < hi) {
      if (!anyTiedWithin(least, most)) {
        takeOrdered(lo, hi);
        return;
      }
      const float pivot = key_[(lo + hi) / 2];
      // Where listed runs lie on one side only, the other takes its ascending order at once, so
      // only the kept side's half of each swap is written. Not where a run of equal keys crosses
      // an end of either side: which of its faces fall on which side only the swaps tell.
      const bool tiedBelow = anyTiedWithin(least, pivot), tiedAbove = anyTiedWithin(pivot, most);
      const bool oneSided = tiedBelow != tiedAbove && !isRun(pivot) && !splitsARun(lo, hi);
      if (oneSided && tiedBelow) {
        const Split s = partitionInBlocks<Kept::left>(key_, face_, lo, hi);
        takeOrdered(s.i, hi);
        hi = s.j;
        most = pivot;
        continue;
      }
      if (oneSided) {
        const Split s = partitionInBlocks<Kept::right>(key_, face_, lo, hi);
        takeOrdered(lo, s.j);
        lo = s.i;
        least = pivot;
        continue;
      }
      const Split s = partitionInBlocks<Kept::both>(key_, face_, lo, hi);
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
    const float* first = firstNotBelow(tiedBegin_, tiedEnd_, least);
    return first != tiedEnd_ && *first <= most;
  }

  bool isRun(float value) const {
    const float* first = firstNotBelow(runBegin_, runEnd_, value);
    return first != runEnd_ && *first == value;
  }

  // Whether a run of equal keys reaches past lo or past hi.
  bool splitsARun(int lo, int hi) const {
    const int a = lo - base_, b = hi - base_;
    return (a > 0 && orderedKey_[a - 1] == orderedKey_[a]) || (b + 1 < count_ && orderedKey_[b + 1] == orderedKey_[b]);
  }

  void takeOrdered(int lo, int hi) {
    if (lo > hi) return;
    if (splitsARun(lo, hi)) {
      // Only an unlisted run can reach past the ends of a range taken in order: the faces here
      // are the ones the swaps left, in ascending order of their keys.
      sortByComparisons(key_ + lo, face_ + lo, hi - lo + 1, entries_);
      return;
    }
    std::copy(orderedKey_ + (lo - base_), orderedKey_ + (hi - base_ + 1), key_ + lo);
    std::copy(orderedFace_ + (lo - base_), orderedFace_ + (hi - base_ + 1), face_ + lo);
  }

  float* key_;
  std::int16_t* face_;
  int base_, count_;
  const float* orderedKey_;
  const std::int16_t* orderedFace_;
  const float* tiedBegin_;
  const float* tiedEnd_;
  const float* runBegin_;
  const float* runEnd_;
  Entry* entries_;
};

struct Range {
  float least, most;
  bool anyNaN;
};

Range rangeOf(const float* key, int n) {
  int k = 0;
  Range r{key[0], key[0], false};
  // Each lane keeps its value where a comparison fails, as std::min and std::max do; NaNs are
  // counted apart.
  auto least = Set(df, key[0]), most = least;
  auto nan = Zero(di);
  for (; k + 4 <= n; k += 4) {
    const auto v = LoadU(df, key + k);
    least = IfThenElse(Lt(v, least), v, least);
    most = IfThenElse(Gt(v, most), v, most);
    nan = Or(nan, Not(Eq(v, v)));
  }
  for (int i = 0; i < 4; ++i) {
    r.least = std::min(r.least, least[i]);
    r.most = std::max(r.most, most[i]);
  }
  r.anyNaN = !AllFalse(nan);
  for (; k < n; ++k) {
    r.anyNaN |= key[k] != key[k];
    r.least = std::min(r.least, key[k]);
    r.most = std::max(r.most, key[k]);
  }
  return r;
}

// place[k] = where key[k] lies in the span: (key - least) * scale held at top, truncated. In
// single precision every step rounds monotonically, so the place never falls as the key rises
// (and -0 and +0 share one); the hold catches the top key rounding up past the last place.
void placesOf(const float* key, int n, float least, float scale, float top, std::uint32_t* place) {
  int k = 0;
  const auto l = Set(df, least), s = Set(df, scale), t = Set(df, top);
  for (; k + 4 <= n; k += 4) {
    const auto b = Min(Mul(Sub(LoadU(df, key + k), l), s), t);
    StoreU(ConvertTo(di, b), di, reinterpret_cast<std::int32_t*>(place + k));
  }
  for (; k < n; ++k) place[k] = static_cast<std::uint32_t>(std::min(top, (key[k] - least) * scale));
}

// The first position from k on where key[k - 1] < key[k] fails, or n.
int firstNotAscending(const float* key, int k, int n) {
  for (; k + 4 <= n; k += 4) {
    if (BitsFromMask(Lt(LoadU(df, key + k - 1), LoadU(df, key + k))) != 0xF) break;
  }
  for (; k < n; ++k) {
    if (!(key[k - 1] < key[k])) return k;
  }
  return n;
}

void sortByComparisons(float* key, std::int16_t* face, int n, Entry* entries) {
  for (int k = 0; k < n; ++k) entries[k] = {key[k], face[k]};
  std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (int k = 0; k < n; ++k) {
    key[k] = entries[k].key;
    face[k] = entries[k].face;
  }
}

// The keys of lo..hi in ascending order into scratch.sortedKey and scratch.sortedFace. A key's
// place never falls as the key rises, so once the places are in order only keys sharing one can be
// out of order. What comes back says whether the order is the quicksort's too.
enum class Ascending { distinct, tied, allEqual, unusable };

Ascending orderAscending(const MeshStore& store, int lo, int n, DepthSortScratch& scratch) {
  const float* key = store.depthKey.data() + lo;
  const std::int16_t* face = store.drawList.data() + lo;
  const Range range = rangeOf(key, n);
  if (range.anyNaN) return Ascending::unusable;
  const double span = static_cast<double>(range.most) - range.least;
  if (!(span < std::numeric_limits<double>::infinity())) return Ascending::unusable;
  if (!(span > 0)) return Ascending::allEqual;

  // The key's place in the span, quantised finely enough that few keys share a value, sorted by
  // its low digit and then, keeping that order, by its high digit.
  int digitBits = 6;
  while (digitBits < 10 && (1 << (2 * digitBits)) < 16 * n) ++digitBits;
  const int digits = 1 << digitBits;
  const std::uint32_t digitMask = static_cast<std::uint32_t>(digits - 1);
  const double places = static_cast<double>(digits) * digits;
  std::uint32_t* const place = scratch.place.data();
  // Held below infinity: 0 * infinity would put the least key in the last place, which the
  // insertion below would put right, slowly.
  const double scale = std::min(places / span, static_cast<double>(std::numeric_limits<float>::max()));
  placesOf(key, n, range.least, static_cast<float>(scale), static_cast<float>(places - 1), place);

  std::uint32_t* const low = scratch.counts.data();
  std::uint32_t* const high = low + digits;
  // Even and odd positions are counted apart, so that neighbours sharing a digit do not wait on
  // each other's count.
  std::uint32_t* const lowOdd = high + digits;
  std::uint32_t* const highOdd = lowOdd + digits;
  std::fill(low, low + 4 * digits, 0u);
  const int pairs = n & ~1;
  for (int k = 0; k < pairs; k += 2) {
    ++low[place[k] & digitMask];
    ++high[place[k] >> digitBits];
    ++lowOdd[place[k + 1] & digitMask];
    ++highOdd[place[k + 1] >> digitBits];
  }
  if (pairs < n) {
    ++low[place[pairs] & digitMask];
    ++high[place[pairs] >> digitBits];
  }
  std::uint32_t lowAt = 0, highAt = 0;
  for (int d = 0; d < digits; ++d) {
    const std::uint32_t inLow = low[d] + lowOdd[d], inHigh = high[d] + highOdd[d];
    low[d] = lowAt;
    high[d] = highAt;
    lowAt += inLow;
    highAt += inHigh;
  }

  // Two keys a step, both counters read before either is written (the second allowing for the
  // first in the same digit): a counter written and at once read again stalls the dealing.
  const auto takePair = [](std::uint32_t* start, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t atA = start[a], atB = start[b] + (a == b ? 1 : 0);
    start[a] = atA + 1;
    start[b] = atB + 1;
    return std::pair{atA, atB};
  };
  // Each key's high digit goes along with its position, beside it.
  std::uint32_t* const byLow = scratch.byLow.data();
  const auto highAndPosition = [&](int k) { return (place[k] >> digitBits) << 16 | static_cast<std::uint32_t>(k); };
  for (int k = 0; k < pairs; k += 2) {
    const auto [atA, atB] = takePair(low, place[k] & digitMask, place[k + 1] & digitMask);
    byLow[atA] = highAndPosition(k);
    byLow[atB] = highAndPosition(k + 1);
  }
  if (pairs < n) byLow[low[place[pairs] & digitMask]++] = highAndPosition(pairs);

  float* const sortedKey = scratch.sortedKey.data();
  std::int16_t* const sortedFace = scratch.sortedFace.data();
  const auto put = [&](std::uint32_t at, std::uint32_t item) {
    const std::uint32_t k = item & 0xFFFF;
    sortedKey[at] = key[k];
    sortedFace[at] = face[k];
  };
  for (int j = 0; j < pairs; j += 2) {
    const std::uint32_t a = byLow[j], b = byLow[j + 1];
    const auto [atA, atB] = takePair(high, a >> 16, b >> 16);
    put(atA, a);
    put(atB, b);
  }
  if (pairs < n) put(high[byLow[pairs] >> 16]++, byLow[pairs]);

  // What is left: keys out of order within a place, and equal keys. Equal keys end up side by
  // side, and no key is ever put between two equal ones, so looking at each new neighbour as it
  // forms finds every tie.
  bool tied = false;
  // Insertion is quick while keys are few to a place; where many crowd into one (a narrow
  // cluster beside far outliers), the list is sorted by comparisons instead.
  long moved = 0;
  const long mostMoved = 16L * n;
  for (int k = firstNotAscending(sortedKey, 1, n); k < n; k = firstNotAscending(sortedKey, k + 1, n)) {
    const float e = sortedKey[k];
    if (!(e < sortedKey[k - 1])) {
      tied = true;  // not below, nor above, and no key is NaN
      continue;
    }
    const std::int16_t f = sortedFace[k];
    int at = k;
    for (; at > 0 && sortedKey[at - 1] > e; --at) {
      sortedKey[at] = sortedKey[at - 1];
      sortedFace[at] = sortedFace[at - 1];
    }
    sortedKey[at] = e;
    sortedFace[at] = f;
    tied |= at > 0 && e == sortedKey[at - 1];
    moved += k - at;
    if (moved > mostMoved) {
      sortByComparisons(sortedKey, sortedFace, n, scratch.entries.data());
      return firstNotAscending(sortedKey, 1, n) < n ? Ascending::tied : Ascending::distinct;
    }
  }
  return tied ? Ascending::tied : Ascending::distinct;
}

// Where every comparison finds its keys equal, the quicksort's steps depend on the list's length
// alone: its order is worked out once, on positions, and reused while the length stays.
void takeEqualOrder(MeshStore& store, int lo, int n, DepthSortScratch& scratch) {
  std::int16_t* const order = scratch.equalOrder.data();
  if (scratch.equalLength != n) {
    float* const zeros = scratch.sortedKey.data();
    for (int k = 0; k < n; ++k) {
      zeros[k] = 0.0f;
      order[k] = static_cast<std::int16_t>(k);
    }
    quickSort(zeros, order, 0, n - 1);
    scratch.equalLength = n;
  }
  float* const key = store.depthKey.data() + lo;
  std::int16_t* const face = store.drawList.data() + lo;
  float* const keyWas = scratch.sortedKey.data();
  std::int16_t* const faceWas = scratch.sortedFace.data();
  std::copy(key, key + n, keyWas);
  std::copy(face, face + n, faceWas);
  for (int k = 0; k < n; ++k) {
    key[k] = keyWas[order[k]];
    face[k] = faceWas[order[k]];
  }
}

}  // namespace

void DepthSortScratch::reserve(int length) {
  if (length <= capacity()) return;
  const auto size = static_cast<std::size_t>(length);
  sortedKey.assign(size, 0.0f);
  sortedFace.assign(size, 0);
  entries.assign(size, Entry{});
  place.assign(size, 0);
  byLow.assign(size, 0);
  counts.assign(4 * 1024, 0);
  tiedKeys.assign(size, 0.0f);
  runKeys.assign(size, 0.0f);
  equalOrder.assign(size, 0);
  equalLength = 0;
}

namespace {

// Whether some two faces of a run of equal keys, positions first..last of the ascending order, can
// write a pixel in common. Pairs are tried only in short runs; a longer one counts as meeting.
bool anyTwoMeet(const MeshStore& store, const std::int16_t* face, int first, int last) {
  constexpr int longestTried = 16;
  if (last - first >= longestTried) return true;
  FaceReach reach[longestTried];
  for (int k = first; k <= last; ++k) {
    reach[k - first] = faceReach(store, face[k]);
    for (int m = first; m < k; ++m) {
      if (reachesMeet(reach[m - first], reach[k - first])) return true;
    }
  }
  return false;
}

// everyRun: every run of equal keys in the quicksort's order; else only runs whose faces can meet
// on the screen.
void sortWith(MeshStore& store, int lo, int hi, DepthSortScratch& scratch, bool everyRun) {
  const int n = hi - lo + 1;
  if (n < placesFrom || n > placesUpTo) {
    sortFacesPlain(store, lo, hi);
    return;
  }
  scratch.reserve(n);
  const Ascending ascending = orderAscending(store, lo, n, scratch);
  if (ascending == Ascending::allEqual) {
    takeEqualOrder(store, lo, n, scratch);
    return;
  }
  if (ascending == Ascending::unusable) {
    // A NaN or an infinity among the keys: the quicksort as written.
    sortFacesPlain(store, lo, hi);
    return;
  }

  // Neighbours in the ascending order that are not strictly ascending are equal keys.
  const float* sortedKey = scratch.sortedKey.data();
  const std::int16_t* sortedFace = scratch.sortedFace.data();
  float* tied = scratch.tiedKeys.data();
  float* runs = scratch.runKeys.data();
  int tiedCount = 0, runCount = 0;
  if (ascending == Ascending::tied) {
    for (int k = firstNotAscending(sortedKey, 1, n); k < n;) {
      int last = k;
      while (last + 1 < n && sortedKey[last + 1] == sortedKey[k]) ++last;
      runs[runCount++] = sortedKey[k];
      if (everyRun || anyTwoMeet(store, sortedFace, k - 1, last)) tied[tiedCount++] = sortedKey[k];
      k = firstNotAscending(sortedKey, last + 1, n);
    }
  }
  if (tiedCount == 0) {
    std::copy(sortedKey, sortedKey + n, store.depthKey.data() + lo);
    std::copy(sortedFace, sortedFace + n, store.drawList.data() + lo);
    return;
  }
  constexpr float infinity = std::numeric_limits<float>::infinity();
  Sorter(store, lo, n, sortedKey, sortedFace, tied, tiedCount, runs, runCount, scratch.entries.data())
      .sort(lo, hi, -infinity, infinity);
}

}  // namespace

void sortFaces(MeshStore& store, int lo, int hi, DepthSortScratch& scratch) { sortWith(store, lo, hi, scratch, true); }

void sortFacesToDraw(MeshStore& store, int lo, int hi, DepthSortScratch& scratch) {
  sortWith(store, lo, hi, scratch, false);
}

void sortFacesPlain(MeshStore& store, int lo, int hi) {
  quickSort(store.depthKey.data(), store.drawList.data(), lo, hi);
}

}  // namespace sv
