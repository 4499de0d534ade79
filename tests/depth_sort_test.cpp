// The depth sort: the order it leaves equal keys in, and long lists.
#include "render/depth_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/face_source.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"
#include "tests/float_bits.h"
#include "tests/render_fixtures.h"

namespace {

// Faces A, B, C, ... are numbered 11, 12, 13, ... so that no face number equals its position.
constexpr std::int16_t A = 11, B = 12, C = 13, D = 14, E = 15;

// The fast sort with working space sized for the store, as the viewer gives it.
void sortFaces(sv::MeshStore& store, int lo, int hi) {
  sv::DepthSortScratch scratch;
  scratch.reserve(static_cast<int>(store.depthKey.size()));
  sv::sortFaces(store, lo, hi, scratch);
}

struct SortCase {
  const char* what;
  std::vector<float> keys;
  std::vector<std::int16_t> faces;
  std::vector<float> sortedKeys;
  std::vector<std::int16_t> sortedFaces;
};

const SortCase sortCases[] = {
    {"one entry", {5}, {A}, {5}, {A}},
    {"mixed keys", {3, 1, 2}, {A, B, C}, {1, 2, 3}, {B, C, A}},
    {"two equal", {7, 7}, {A, B}, {7, 7}, {B, A}},
    {"three equal", {7, 7, 7}, {A, B, C}, {7, 7, 7}, {C, B, A}},
    {"four equal", {7, 7, 7, 7}, {A, B, C, D}, {7, 7, 7, 7}, {C, D, A, B}},
    {"two pairs", {2, 1, 2, 1}, {A, B, C, D}, {1, 1, 2, 2}, {D, B, A, C}},
    {"ascending", {-2, 0.5f, 1, 3, 40}, {A, B, C, D, E}, {-2, 0.5f, 1, 3, 40}, {A, B, C, D, E}},
    {"descending", {4, 3, 2, 1, 0}, {A, B, C, D, E}, {0, 1, 2, 3, 4}, {E, D, C, B, A}},
};

TEST(DepthSort, OrdersKeysAndCarriesFacesAlong) {
  for (const SortCase& c : sortCases) {
    const int n = static_cast<int>(c.keys.size());
    sv::MeshStore store = svtest::makeStore(1, n);
    for (int k = 1; k <= n; ++k) {
      store.depthKey[k] = c.keys[k - 1];
      store.drawList[k] = c.faces[k - 1];
    }
    sortFaces(store, 1, n);
    for (int k = 1; k <= n; ++k) {
      EXPECT_EQ(store.depthKey[k], c.sortedKeys[k - 1]) << c.what << ", position " << k;
      EXPECT_EQ(store.drawList[k], c.sortedFaces[k - 1]) << c.what << ", position " << k;
    }
  }
}

TEST(DepthSort, EmptyListAndPositionsOutsideTheRangeStayAsTheyAre) {
  sv::MeshStore store = svtest::makeStore(1, 7);
  const float keys[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  for (int k = 0; k <= 7; ++k) {
    store.depthKey[k] = keys[k];
    store.drawList[k] = static_cast<std::int16_t>(k + 10);
  }
  sortFaces(store, 1, 0);
  for (int k = 0; k <= 7; ++k) {
    EXPECT_EQ(store.depthKey[k], keys[k]);
    EXPECT_EQ(store.drawList[k], k + 10);
  }
  sortFaces(store, 3, 5);
  const float sortedKeys[8] = {9, 8, 7, 4, 5, 6, 3, 2};
  const std::int16_t sortedFaces[8] = {10, 11, 12, 15, 14, 13, 16, 17};
  for (int k = 0; k <= 7; ++k) {
    EXPECT_EQ(store.depthKey[k], sortedKeys[k]) << "position " << k;
    EXPECT_EQ(store.drawList[k], sortedFaces[k]) << "position " << k;
  }
}

// The longest list that 16-bit face numbers allow: lo + hi and the scan positions need more than
// 16 bits here. Keys repeat, so equal keys meet across many partitions.
TEST(DepthSort, LongListsSortWithoutOverflow) {
  constexpr int n = 32767;
  sv::MeshStore store = svtest::makeStore(1, n);
  struct Pattern {
    const char* what;
    float (*key)(int position);
  };
  const Pattern patterns[] = {
      {"scattered", [](int k) { return static_cast<float>((k * 7919) % 1009) - 500.0f; }},
      {"all equal", [](int) { return 1.5f; }},
      {"descending", [](int k) { return static_cast<float>(n - k); }},
      {"two values alternating", [](int k) { return k % 2 ? 0.25f : -0.25f; }},
  };
  for (const Pattern& p : patterns) {
    std::vector<float> keyOfFace(n + 1);
    for (int k = 1; k <= n; ++k) {
      store.depthKey[k] = p.key(k);
      store.drawList[k] = static_cast<std::int16_t>(k);
      keyOfFace[k] = p.key(k);
    }
    sortFaces(store, 1, n);
    std::vector<bool> seen(n + 1, false);
    for (int k = 1; k <= n; ++k) {
      const int face = store.drawList[k];
      ASSERT_TRUE(face >= 1 && face <= n && !seen[face]) << p.what << ", position " << k;
      seen[face] = true;
      ASSERT_EQ(store.depthKey[k], keyOfFace[face]) << p.what << ", position " << k;
      if (k > 1) {
        ASSERT_LE(store.depthKey[k - 1], store.depthKey[k]) << p.what << ", position " << k;
      }
    }
  }
}

// The fast sort against the written quicksort, bit for bit (so -0 and +0, and NaN payloads, are
// told apart) and face for face, on the kinds of list a frame or a hostile file can hand over.
using KeyMaker = float (*)(std::mt19937& random, int position, int n);

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

float uniformKey(std::mt19937& random) { return std::uniform_real_distribution<float>(-40.0f, 40.0f)(random); }

float distinct(std::mt19937& r, int, int) { return uniformKey(r); }
// Coarse enough that some keys meet, as the mean depths of a large mesh do.
float aFewTies(std::mt19937& r, int, int n) {
  const float grain = static_cast<float>(n) * 4.0f;
  return std::round(uniformKey(r) * grain) / grain;
}
float fiveValues(std::mt19937& r, int, int) { return static_cast<float>(r() % 5) - 2.0f; }
float allEqual(std::mt19937&, int, int) { return 1.5f; }
// Equal as compared, told apart by their bits.
float zerosOfBothSigns(std::mt19937& r, int, int) { return r() % 2 ? -0.0f : 0.0f; }
float manyZeros(std::mt19937& r, int, int) {
  const unsigned pick = r() % 4;
  return pick == 0 ? -0.0f : pick == 1 ? 0.0f : uniformKey(r);
}
// The only equal pair: their bits differ, the comparison says they tie.
float oneOfEachZero(std::mt19937& r, int k, int n) { return k == n / 4 ? -0.0f : k == n / 2 ? 0.0f : uniformKey(r); }
float nansAndInfinities(std::mt19937& r, int, int) {
  switch (r() % 16) {
    case 0: return nan;
    case 1: return -nan;
    case 2: return infinity;
    case 3: return -infinity;
    default: return uniformKey(r);
  }
}
float oneNaN(std::mt19937& r, int k, int n) { return k == n / 3 ? nan : uniformKey(r); }
float ascending(std::mt19937&, int k, int) { return static_cast<float>(k) * 0.5f - 100.0f; }
float descending(std::mt19937&, int k, int n) { return static_cast<float>(n - k); }
float descendingPairs(std::mt19937&, int k, int n) { return static_cast<float>((n - k) / 2); }
float organPipe(std::mt19937&, int k, int n) { return static_cast<float>(std::min(k, n - k)); }
float subnormal(std::mt19937& r, int, int) { return static_cast<float>(1 + r() % 64) * 1e-40f; }
// Distinct keys packed into a sliver of the span beside one far key, so that most share one place
// of the span; with a few of them equal too.
float crowded(std::mt19937& r, int k, int n) {
  return k == n / 2 ? 1e6f : 1.0f + static_cast<float>(k) * 1e-7f * static_cast<float>(r() % 2 ? 1 : -1);
}
float crowdedWithTies(std::mt19937& r, int k, int n) {
  return k == n / 2 ? -1e6f : 2.0f + static_cast<float>(r() % 400) * 1e-6f;
}
// One pair or a few pairs of equal keys among distinct ones, anywhere in the span: the quicksort's
// steps matter only on the side of each partition that holds them.
float onePair(std::mt19937& r, int k, int n) {
  return k == n / 5 || k == n - 3 ? 3.25f + static_cast<float>(n % 7) : uniformKey(r);
}
float threePairs(std::mt19937& r, int k, int n) {
  if (k == 1 || k == n / 2) return -39.5f;
  if (k == n / 3 || k == n - 1) return 0.125f * static_cast<float>(n % 11);
  if (k == n / 7 || k == (5 * n) / 6) return 39.0f;
  return uniformKey(r);
}

// The widest finite span: a key minus the least overflows single precision.
float extremes(std::mt19937& r, int, int) {
  constexpr float most = std::numeric_limits<float>::max();
  switch (r() % 8) {
    case 0: return most;
    case 1: return -most;
    case 2: return std::nextafter(most, 0.0f);
    default: return uniformKey(r);
  }
}
// Keys one unit in the last place apart.
float adjacentFloats(std::mt19937&, int k, int) {
  float key = 1.0f;
  for (int step = 0; step < (k * 37) % 101; ++step) key = std::nextafter(key, 2.0f);
  return key;
}

const std::pair<const char*, KeyMaker> keyKinds[] = {
    {"distinct", distinct},
    {"a few ties", aFewTies},
    {"one pair", onePair},
    {"three pairs", threePairs},
    {"five values", fiveValues},
    {"all equal", allEqual},
    {"zeros of both signs", zerosOfBothSigns},
    {"many zeros", manyZeros},
    {"one of each zero", oneOfEachZero},
    {"NaNs and infinities", nansAndInfinities},
    {"one NaN", oneNaN},
    {"ascending", ascending},
    {"descending", descending},
    {"descending pairs", descendingPairs},
    {"organ pipe", organPipe},
    {"subnormal", subnormal},
    {"crowded", crowded},
    {"crowded with ties", crowdedWithTies},
    {"extremes", extremes},
    {"adjacent floats", adjacentFloats},
};

TEST(DepthSort, FastSortLeavesWhatTheQuicksortLeaves) {
  std::mt19937 random(7);
  sv::DepthSortScratch scratch;  // one for every list, grown as they lengthen
  for (const int n : {0, 1, 2, 3, 47, 48, 95, 96, 97, 200, 1000, 8000, 32767}) {
    for (const auto& [what, makeKey] : keyKinds) {
      for (const int lo : {1, 3}) {
        const int hi = lo + n - 1;
        if (hi > 32767) continue;  // the longest list a store holds starts at 1
        sv::MeshStore fast = svtest::makeStore(1, std::min(std::max(hi, 1) + 2, 32767));
        for (int k = 0; k < static_cast<int>(fast.depthKey.size()); ++k) {
          fast.depthKey[k] = k >= lo && k <= hi ? makeKey(random, k - lo, n) : -7.0f;
          fast.drawList[k] = static_cast<std::int16_t>(k % 32768);
        }
        sv::MeshStore plain = fast;
        sv::sortFaces(fast, lo, hi, scratch);
        sv::sortFacesPlain(plain, lo, hi);
        SCOPED_TRACE(testing::Message() << what << ", " << n << " keys from " << lo);
        for (std::size_t k = 0; k < fast.depthKey.size(); ++k) {
          ASSERT_EQ(svtest::bitsOf(fast.depthKey[k]), svtest::bitsOf(plain.depthKey[k])) << "position " << k;
          ASSERT_EQ(fast.drawList[k], plain.drawList[k]) << "position " << k;
        }
      }
    }
  }
  EXPECT_GE(scratch.capacity(), 32767);
}

// The sort with its own scratch, as the main loop calls it, on lists of several lengths in turn.
TEST(DepthSort, OwnScratchGivesTheSameResult) {
  std::mt19937 random(11);
  for (const int n : {500, 20000, 3000}) {
    sv::MeshStore fast = svtest::makeStore(1, n);
    for (int k = 1; k <= n; ++k) {
      fast.depthKey[k] = std::round(uniformKey(random) * 64.0f) / 64.0f;
      fast.drawList[k] = static_cast<std::int16_t>(k);
    }
    sv::MeshStore plain = fast;
    sortFaces(fast, 1, n);
    sv::sortFacesPlain(plain, 1, n);
    EXPECT_EQ(fast.depthKey, plain.depthKey) << n;
    EXPECT_EQ(fast.drawList, plain.drawList) << n;
  }
}

// The order of a list of equal keys is kept from one list to the next of the same length: one
// scratch for lists of equal keys whose lengths come back, with other lists between, each checked
// against the quicksort.
TEST(DepthSort, OrderOfEqualKeysIsKeptOnlyForItsLength) {
  std::mt19937 random(5);
  sv::DepthSortScratch scratch;
  scratch.reserve(5000);
  struct Step {
    int n;
    KeyMaker makeKey;
  };
  const Step steps[] = {{700, allEqual}, {700, zerosOfBothSigns}, {701, allEqual},
                        {700, distinct}, {700, zerosOfBothSigns}, {64, allEqual},
                        {65, allEqual},  {4999, allEqual},        {700, allEqual}};
  for (const Step& step : steps) {
    sv::MeshStore fast = svtest::makeStore(1, 5000);
    for (int k = 1; k <= step.n; ++k) {
      fast.depthKey[k] = step.makeKey(random, k - 1, step.n);
      fast.drawList[k] = static_cast<std::int16_t>(1000 + k);
    }
    sv::MeshStore plain = fast;
    sv::sortFaces(fast, 1, step.n, scratch);
    sv::sortFacesPlain(plain, 1, step.n);
    SCOPED_TRACE(testing::Message() << step.n << " keys");
    for (int k = 0; k <= step.n; ++k) {
      ASSERT_EQ(svtest::bitsOf(fast.depthKey[k]), svtest::bitsOf(plain.depthKey[k])) << "position " << k;
      ASSERT_EQ(fast.drawList[k], plain.drawList[k]) << "position " << k;
    }
  }
  EXPECT_EQ(scratch.capacity(), 5000);
}

// The list for drawing against the quicksort's: the same keys everywhere, each run of equal keys
// the same faces, and the same frame and samples drawn from both. The faces come in runs of equal
// keys placed a few columns apart or overlapping, some reaching far past the screen's edges,
// with other runs crossing the places where the quicksort splits the list.
TEST(DepthSort, ListToDrawDrawsTheQuicksortsFrame) {
  std::mt19937 random(3);
  const auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  constexpr int faces = 1200;
  int reordered = 0;
  for (int trial = 0; trial < 6; ++trial) {
    sv::MeshStore store = svtest::makeStore(3 * faces, faces);
    for (int f = 1; f <= faces; ++f) {
      // A run of two or three: each face to the right of the one before, by 0 to 8 columns (the
      // first may start far left of the screen), on rows that overlap.
      const bool first = f == 1 || uniform(0, 2) == 0;
      const int previous = f - 1;
      int left = uniform(-40, 330), top = uniform(2, 190);
      if (!first) {
        int right = -99999;
        for (int c = 1; c <= 3; ++c) right = std::max<int>(right, store.screenX[store.corner(previous, c)]);
        // In every other trial nearly all runs are apart, so that few are sorted as written.
        left = right + (trial % 2 == 0 || uniform(0, 30) == 0 ? uniform(0, 8) : uniform(5, 12));
        top = std::max<int>(1, store.screenY[store.corner(previous, 1)] + uniform(-3, 3));
      }
      const int width = uniform(1, 9), height = uniform(1, 7);
      const int farLeft = uniform(0, 9) == 0 ? -20000 - uniform(0, 9000) : left;
      const int corners[3][2] = {{farLeft, top},
                                 {left + width, std::min(top + height, 198)},
                                 {left + uniform(0, width), std::min(top + uniform(0, height), 198)}};
      for (int c = 0; c < 3; ++c) {
        const int v = 3 * f - 2 + c;
        store.corner(f, c + 1) = static_cast<std::int16_t>(v);
        store.screenX[v] = static_cast<std::int16_t>(corners[c][0]);
        store.screenY[v] = static_cast<std::int16_t>(corners[c][1]);
        store.vertShade[v] = static_cast<float>(uniform(0, 630)) / 10.0f;
      }
      store.depthKey[f] = first ? static_cast<float>(uniform(0, 4000)) / 8.0f : store.depthKey[previous];
      store.drawList[f] = static_cast<std::int16_t>(f);
    }
    // Runs apart in the list too: the list in a shuffled order.
    std::vector<int> order(faces);
    for (int k = 0; k < faces; ++k) order[k] = k + 1;
    std::shuffle(order.begin(), order.end(), random);
    const sv::MeshStore made = store;
    for (int k = 0; k < faces; ++k) {
      store.depthKey[k + 1] = made.depthKey[order[k]];
      store.drawList[k + 1] = made.drawList[order[k]];
    }
    store.visibleCount = faces;
    sv::MeshStore plain = store;
    sv::DepthSortScratch scratch;
    sv::sortFacesToDraw(store, 1, faces, scratch);
    sv::sortFacesPlain(plain, 1, faces);

    for (int k = 1; k <= faces;) {
      ASSERT_EQ(svtest::bitsOf(store.depthKey[k]), svtest::bitsOf(plain.depthKey[k])) << "position " << k;
      int last = k;
      while (last < faces && plain.depthKey[last + 1] == plain.depthKey[k]) ++last;
      std::vector<std::int16_t> run(&store.drawList[k], &store.drawList[last] + 1);
      std::vector<std::int16_t> plainRun(&plain.drawList[k], &plain.drawList[last] + 1);
      reordered += run != plainRun;
      std::sort(run.begin(), run.end());
      std::sort(plainRun.begin(), plainRun.end());
      ASSERT_EQ(run, plainRun) << "the run of equal keys from position " << k;
      k = last + 1;
    }

    sv::RenderState render = svtest::makeRender();
    sv::FrameImage image, plainImage;
    sv::SampleGrid grid, plainGrid;
    image.create();
    plainImage.create();
    grid.initSampleTarget();
    plainGrid.initSampleTarget();
    sv::drawVisibleFaces(store, render, image);
    sv::drawVisibleFaces(plain, render, plainImage);
    sv::drawVisibleFaces(store, render, grid);
    sv::drawVisibleFaces(plain, render, plainGrid);
    EXPECT_EQ(image.words(), plainImage.words()) << "trial " << trial;
    for (int r = sv::SampleGrid::firstRow; r <= sv::SampleGrid::lastRow; ++r) {
      for (int c = sv::SampleGrid::firstColumn; c <= sv::SampleGrid::lastColumn; ++c) {
        ASSERT_EQ(grid.sample(c, r), plainGrid.sample(c, r)) << "sample " << c << "," << r << ", trial " << trial;
      }
    }
  }
  // The shortcut was taken: runs whose faces are apart came in another order.
  EXPECT_GT(reordered, 20);
}

}  // namespace
