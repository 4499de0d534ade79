// The object file page's example: the file it shows is docs/example.plg, and it loads and draws as
// the page says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/program.h"
#include "platform/display/headless.h"
#include "programs/variants.h"

namespace {

const std::string example = std::string(VIEWER_SOURCE_DIR) + "/docs/example.plg";

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(ObjectFormat, ThePageShowsTheExampleFile) {
  const std::string readme = readFile(std::string(VIEWER_SOURCE_DIR) + "/docs/object-file.md");
  const std::string file = readFile(example);
  ASSERT_FALSE(file.empty());
  EXPECT_NE(readme.find("```text\n" + file + "```\n"), std::string::npos);
}

struct Seen {
  int status = -1;
  std::string loadLine;
  std::vector<std::vector<std::uint8_t>> frames;
};

Seen runExample(const char* program, const std::string& keys, int frames) {
  sv::HeadlessDisplay display({{" "}, {keys}}, frames);
  Seen seen;
  display.onTextScreen = [&](const sv::Machine& machine) { seen.loadLine = machine.textRow(14); };
  display.onFrame = [&](int, const sv::Machine& machine) {
    seen.frames.emplace_back(machine.pixels().begin(), machine.pixels().end());
  };
  sv::VirtualClock clock(36000, 0.02);
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = example;
  seen.status = sv::runProgram(display, clock, *variant.target, variant.settings);
  return seen;
}

// Lit pixels outside the frame-rate corner, counted in the two triangles' boxes at rest and
// anywhere else. The prepared corners are the file's (centred already, largest maximum 30), so
// shadeview shows the boxes at columns 130..150 and 170..190, rows 90..110; smoothview at half the
// size about the centre (160, 100), with a pixel more for the blend at the edges.
struct Lit {
  int left = 0, right = 0, elsewhere = 0;
  bool allWhite = true;
};

Lit litPixels(const std::vector<std::uint8_t>& frame, bool half) {
  const auto box = [half](int first, int last, int at) {
    return half ? at >= 160 + first / 2 - 1 && at <= 160 + last / 2 + 1 : at >= 160 + first && at <= 160 + last;
  };
  Lit lit;
  for (int row = 0; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const std::uint8_t pixel = frame[row * 320 + column];
      if (pixel == 0 || (row < 8 && column < 32)) continue;
      const bool inRows = half ? row >= 94 && row <= 106 : row >= 90 && row <= 110;
      ++(inRows && box(-30, -10, column) ? lit.left : inRows && box(10, 30, column) ? lit.right : lit.elsewhere);
      lit.allWhite = lit.allWhite && pixel == 63;
    }
  }
  return lit;
}

// At rest the left triangle, whose corners run counter-clockwise on the screen, shows in full
// light; the right one, listed clockwise, is culled. Half a turn about z (one press of e, 2 degrees
// a frame, 90 frames) brings the right one round to the left box, facing the viewer.
TEST(ObjectFormat, TheExampleShowsOneTriangleAndCullsTheOther) {
  for (const char* program : {"shadeview", "smoothview"}) {
    const Seen seen = runExample(program, "e", 91);
    ASSERT_EQ(seen.status, 0) << program;
    EXPECT_EQ(seen.loadLine.substr(0, seen.loadLine.find_last_not_of(' ') + 1),
              "Loading object...              example has 6 points and 2 polygons.")
        << program;
    ASSERT_EQ(seen.frames.size(), 91u) << program;
    const bool half = std::string(program) == "smoothview";
    const Lit rest = litPixels(seen.frames[0], half);
    const Lit turned = litPixels(seen.frames[90], half);
    EXPECT_EQ(rest.elsewhere, 0) << program;
    EXPECT_EQ(rest.right, 0) << program;
    EXPECT_EQ(turned.elsewhere, 0) << program;
    EXPECT_EQ(turned.right, 0) << program;
    if (!half) {
      // Twenty rows that widen by one column each side a row: about 200 pixels.
      EXPECT_GT(rest.left, 150);
      EXPECT_LT(rest.left, 250);
      EXPECT_TRUE(rest.allWhite);
      EXPECT_GT(turned.left, 150);
    } else {
      EXPECT_GT(rest.left, 0);  // at half the size
      EXPECT_GT(turned.left, 0);
    }
  }
}

}  // namespace
