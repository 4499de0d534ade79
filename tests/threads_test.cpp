// Threads change no output: both programs, frame by frame, with one thread, two, three and sixteen,
// on a mesh large enough to be worked in parts, and on the shipped teapot, whose next frame's list
// workers work out while a frame is drawn (keys that change what it was made for included).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "programs/variants.h"
#include "tools/key_list.h"
#include "tools/teapot/teapot_tessellation.h"

namespace {

constexpr int frames = 100;

// The teapot at 16 steps a patch side (16 256 faces), written once for the whole test program.
const std::string& largeTeapot() {
  static const std::string path = [] {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("threads_test-" + std::to_string(::getpid()) + ".plg");
    const sv::TeapotPatches patches = sv::readTeapotPatches(VIEWER_SOURCE_DIR "/tools/data/teapot-patches.txt");
    std::ofstream(file, std::ios::binary) << sv::formatPlg(sv::tessellateTeapot(patches, 16), "teapot");
    return file.string();
  }();
  return path;
}

struct RemoveTeapot {
  ~RemoveTeapot() { std::remove(largeTeapot().c_str()); }
} removeTeapot;

// Turning about every axis, zooming in until faces leave the screen and the accepted rows, out
// past zero into a mirrored picture, a clear: a digest of every frame.
std::vector<std::size_t> frameDigests(const char* program, int threads, const std::string& object = largeTeapot()) {
  std::string keys = " ,q,w,e,e";
  for (int i = 0; i < 24; ++i) keys += ",+";
  for (int i = 0; i < 30; ++i) keys += ",-";
  keys += ",c,a,s,d";
  // Keys now and then between frames that only turn, then a stop and a start again.
  for (int i = 0; i < 20; ++i) keys += i % 7 == 3 ? ",q" : ", ";
  keys += ",x, , ,w,+, ,-";
  std::vector<std::size_t> digests;
  sv::HeadlessDisplay display(sv::parseKeyList(keys), frames);
  display.onFrame = [&digests](int, const sv::Machine& m) {
    const std::string_view pixels(reinterpret_cast<const char*>(m.pixels().data()), m.pixels().size());
    digests.push_back(std::hash<std::string_view>{}(pixels));
  };
  sv::VirtualClock clock(36000, 0.02);
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = object;
  variant.settings.threads = threads;
  EXPECT_EQ(sv::runProgram(display, clock, *variant.target, variant.settings), 0);
  return digests;
}

TEST(Threads, EveryFrameIsTheSameWithAnyNumberOfThreads) {
  for (const char* program : {"shadeview", "smoothview"}) {
    const std::vector<std::size_t> one = frameDigests(program, 1);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(frames)) << program;
    for (int threads : {2, 3, 16}) EXPECT_EQ(frameDigests(program, threads), one) << program << ", " << threads;
  }
}

TEST(Threads, EveryFrameOfTheShippedTeapotIsTheSameWithAListMadeAhead) {
  const std::string teapot = VIEWER_SOURCE_DIR "/teapot.plg";
  for (const char* program : {"shadeview", "smoothview"}) {
    const std::vector<std::size_t> one = frameDigests(program, 1, teapot);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(frames)) << program;
    // The frames differ from each other: turning, zooming and clearing all show.
    EXPECT_GT(std::set<std::size_t>(one.begin(), one.end()).size(), 60u) << program;
    for (int threads : {2, 3, 16}) EXPECT_EQ(frameDigests(program, threads, teapot), one) << program << ", " << threads;
  }
}

}  // namespace
