// Tests run once at every lane width (4, 8 and 16), each forced; a width this processor lacks is
// skipped.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/lane_kernels.h"

namespace svtest {

class LanesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!sv::lanes::widthUsable(GetParam())) GTEST_SKIP() << GetParam() << " lanes: not on this processor";
    sv::lanes::forceWidth(GetParam());
  }
  void TearDown() override { sv::lanes::forceWidth(0); }
};

inline std::string lanesName(const ::testing::TestParamInfo<int>& param) {
  return "Lanes" + std::to_string(param.param);
}

}  // namespace svtest

#define SVTEST_EVERY_WIDTH(suite) INSTANTIATE_TEST_SUITE_P(Lanes, suite, ::testing::Values(4, 8, 16), svtest::lanesName)
