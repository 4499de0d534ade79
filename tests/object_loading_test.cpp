// A model given to a program on the window or the terminal: the import's lines on the text screen
// before the start-up text, the start-up screen itself the converted object file's, the lines
// again on standard error at the end; and a child that the program's end leaves behind is killed.
#include "programs/object_loading.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "programs/plgconvert_child.h"
#include "tests/machine_fixtures.h"

namespace {

const std::string wuson = "/usr/share/assimp/models/STL/Wuson.stl";

std::string wholeScreen(const sv::Machine& machine) {
  std::string screen;
  for (int row = 1; row <= sv::textRows; ++row) screen += machine.textRow(row) + "\n";
  return screen;
}

struct TextRun {
  int status = 0;
  std::vector<std::string> screens;  // the text screen at every change
  std::string startUpScreen;         // at the switch to graphics
  std::string errors;
};

// shadeview as the window and terminal run it, up to its first frame.
TextRun runOnTextScreen(const std::string& objectFile) {
  svtest::WatchDisplay display;
  display.pending = {" "};
  TextRun run;
  display.onScreenChanged = [&](sv::Machine& machine) {
    if (machine.mode() == sv::VideoMode::text) run.screens.push_back(wholeScreen(machine));
  };
  display.onPoll = [&](sv::Machine& machine) {
    if (machine.mode() == sv::VideoMode::graphics) machine.endProgram();
    run.startUpScreen = wholeScreen(machine);
  };
  sv::VirtualClock clock(36000.0, 0.05);
  sv::ProgramVariant variant = sv::makeShadeview();
  variant.settings.objectFileName = objectFile;
  testing::internal::CaptureStderr();
  sv::ObjectLoading loading("shadeview", sv::ImportMessages::onTextScreen);
  EXPECT_TRUE(loading.arrange(variant.settings));
  run.status = sv::runProgram(display, clock, *variant.target, variant.settings);
  loading.afterRun(run.status);
  run.errors = testing::internal::GetCapturedStderr();
  return run;
}

TEST(ObjectLoading, TheImportsLinesComeBeforeTheStartUpScreenOfTheObjectFile) {
  if (!std::filesystem::exists(wuson)) GTEST_SKIP() << "the test models are not installed (assimp-testmodels)";
  if (sv::plgconvertBeside().empty()) GTEST_SKIP() << "this build has no plgconvert";
  svtest::ScratchDir scratch;
  const std::string plg = scratch.path("wuson.plg");
  ASSERT_EQ(std::system(("'" + sv::plgconvertBeside() + "' " + wuson + " --out " + plg + " 2>/dev/null").c_str()), 0);

  const TextRun model = runOnTextScreen(wuson);
  const TextRun object = runOnTextScreen(plg);
  ASSERT_EQ(model.status, 0) << model.errors;
  ASSERT_EQ(object.status, 0) << object.errors;
  EXPECT_EQ(model.startUpScreen, object.startUpScreen);
  EXPECT_NE(model.startUpScreen.find("Wuson has 2068 points and 3704 polygons."), std::string::npos);
  EXPECT_EQ(model.startUpScreen.find("plgconvert"), std::string::npos);

  // Before the banner, the screen showed the conversion's lines, first to last.
  bool heading = false, firstLine = false, lastLine = false;
  for (const std::string& screen : model.screens) {
    if (screen.find("Real Lightsourced") != std::string::npos) break;
    heading |= screen.rfind("Converting " + wuson + " with plgconvert...", 0) == 0;
    firstLine |= screen.find("plgconvert: read " + wuson + ": 1 mesh") != std::string::npos;
    lastLine |=
        screen.find("plgconvert: written standard output: Wuson, 2068 points and 3704 faces") != std::string::npos;
  }
  EXPECT_TRUE(heading && firstLine && lastLine);
  // And standard error has them once the display is back.
  EXPECT_EQ(model.errors.rfind("plgconvert: read " + wuson + ": 1 mesh", 0), 0u) << model.errors;
  EXPECT_NE(model.errors.find("plgconvert: written standard output: Wuson"), std::string::npos);
  EXPECT_EQ(object.errors, "");
}

// A display that ends the program while the child works: the child is gone at once.
TEST(PlgconvertChild, AnEndWhileItRunsKillsIt) {
  svtest::ScratchDir scratch;
  const std::string pidFile = scratch.path("pid");
  const std::string standIn = scratch.write("plgconvert", "#!/bin/sh\necho $$ >" + pidFile + "\nexec sleep 30\n");
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);
  struct Ended {};
  int looks = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(sv::runPlgconvert(
                   standIn, "model.stl",
                   [&] {
                     if (++looks == 5) throw Ended{};
                   },
                   nullptr),
               Ended);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const pid_t pid = std::stoi(svtest::readWhole(pidFile));
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
