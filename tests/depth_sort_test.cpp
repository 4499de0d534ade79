// The depth sort: the order it leaves equal keys in, and long lists.
#include "render/depth_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/render_fixtures.h"

namespace {

// Faces A, B, C, ... are numbered 11, 12, 13, ... so that no face number equals its position.
constexpr std::int16_t A = 11, B = 12, C = 13, D = 14, E = 15;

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
    sv::sortFaces(store, 1, n);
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
  sv::sortFaces(store, 1, 0);
  for (int k = 0; k <= 7; ++k) {
    EXPECT_EQ(store.depthKey[k], keys[k]);
    EXPECT_EQ(store.drawList[k], k + 10);
  }
  sv::sortFaces(store, 3, 5);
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
    sv::sortFaces(store, 1, n);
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

}  // namespace
