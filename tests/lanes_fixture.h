// Tests run once with the AVX2 lanes allowed and once with the SSE2 ones alone (where the
// processor has no AVX2, both runs take the SSE2 ones).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/simd.h"

namespace svtest {

class LanesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { sv::simd::allowAvx2(GetParam()); }
  void TearDown() override { sv::simd::allowAvx2(true); }
};

inline std::string lanesName(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Avx2Allowed" : "Sse2Only";
}

}  // namespace svtest

#define SVTEST_BOTH_LANES(suite) \
  INSTANTIATE_TEST_SUITE_P(Lanes, suite, ::testing::Values(true, false), svtest::lanesName)
