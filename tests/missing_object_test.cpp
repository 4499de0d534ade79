// A missing object file: the platform's message stays as it is, and the lines after it say where
// the file was looked for and how to get one there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/program.h"
#include "programs/installed_data.h"
#include "tests/machine_fixtures.h"

namespace {

namespace fs = std::filesystem;

TEST(MissingObject, TheHintNamesTheFullPathAndWhatToDo) {
  const std::string here = fs::current_path().string();
  struct Case {
    std::string fileName, installed, expected;
  };
  const std::vector<Case> cases = {
      {"teapot.plg", "",
       "shadeview: looked for " + here + "/teapot.plg\n" +  //
           "shadeview: make the teapot there with: make_teapot --out " + here + "/teapot.plg\n" +
           "shadeview: or convert a model of your own with plgconvert\n"},
      {"/srv/models/../objects/cube.plg", "/opt/sv/share/shadeview/teapot.plg",
       "shadeview: looked for /srv/objects/cube.plg\n"
       "shadeview: make the teapot there with: make_teapot --out /srv/objects/cube.plg\n"
       "shadeview: or copy the installed one: cp /opt/sv/share/shadeview/teapot.plg /srv/objects/cube.plg\n"
       "shadeview: or convert a model of your own with plgconvert\n"},
      // Paths the shell would split are quoted, so the commands can be pasted.
      {"/my models/it's.plg", "/opt/a b/teapot.plg",
       "shadeview: looked for '/my models/it'\\''s.plg'\n"
       "shadeview: make the teapot there with: make_teapot --out '/my models/it'\\''s.plg'\n"
       "shadeview: or copy the installed one: cp '/opt/a b/teapot.plg' '/my models/it'\\''s.plg'\n"
       "shadeview: or convert a model of your own with plgconvert\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(sv::missingObjectHint("shadeview", c.fileName, c.installed), c.expected);

  // Tools off the shell's PATH are named by their full path, quoted where the shell needs it.
  EXPECT_EQ(sv::missingObjectHint("capture", "/srv/t.plg", "", "/opt/a b/bin/make_teapot", "/opt/a b/bin/plgconvert"),
            "capture: looked for /srv/t.plg\n"
            "capture: make the teapot there with: '/opt/a b/bin/make_teapot' --out /srv/t.plg\n"
            "capture: or convert a model of your own with '/opt/a b/bin/plgconvert'\n");
}

// A program of an installation with no teapot.plg where it runs shows the installed one; anything by
// the name there is still what it reads, so an unreadable one is reported rather than bypassed.
TEST(MissingObject, TheInstalledTeapotStandsInOnlyForNothingThere) {
  svtest::ScratchDir dir;
  const std::string installed = dir.write("installed.plg", "t 3 1\n0 0 0\n1 0 0\n0 1 0\n1 3 0 1 2\n");
  const std::string here = dir.path("teapot.plg");
  EXPECT_EQ(sv::defaultObjectFile(here, ""), here);  // the build tree's rule: the hint follows
  EXPECT_EQ(sv::defaultObjectFile(here, installed), installed);
  for (const auto& make :
       {+[](const std::string& p) { std::ofstream(p) << "x"; }, +[](const std::string& p) { fs::create_directory(p); },
        +[](const std::string& p) { fs::create_symlink("nowhere.plg", p); }}) {
    make(here);
    EXPECT_EQ(sv::defaultObjectFile(here, installed), here);
    fs::remove(here);
  }
}

// The tools lie beside this test in the build's bin folder, which is not on PATH unless put there.
TEST(MissingObject, ToolsAreNamedAsTheShellFindsThem) {
  ASSERT_TRUE(fs::exists(fs::path(VIEWER_BIN_DIR) / "make_teapot"));
  const std::string beside = fs::canonical(fs::path(VIEWER_BIN_DIR) / "make_teapot");
  svtest::ScratchDir dir;
  const std::string other = dir.path("other");
  fs::create_directory(other);
  std::ofstream(other + "/make_teapot") << "#!/bin/sh\n";
  fs::permissions(other + "/make_teapot", fs::perms::owner_all);
  std::ofstream(dir.path("make_teapot")) << "not executable";
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved ? saved : "";
  struct Case {
    std::string path, expected;
  };
  const std::vector<Case> cases = {
      {"/usr/bin:/bin", beside},
      {std::string(VIEWER_BIN_DIR) + ":/usr/bin", "make_teapot"},
      {"/usr/bin:" + std::string(VIEWER_BIN_DIR) + "/", "make_teapot"},
      {other + ":" + VIEWER_BIN_DIR, beside},                // another make_teapot comes first
      {dir.path("") + ":" + VIEWER_BIN_DIR, "make_teapot"},  // a file that is not executable is passed over
      {"", beside},
  };
  for (const Case& c : cases) {
    setenv("PATH", c.path.c_str(), 1);
    EXPECT_EQ(sv::toolCommand("make_teapot"), c.expected) << "PATH=" << c.path;
  }
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(sv::toolCommand("no_such_tool"), "no_such_tool");
}

TEST(MissingObject, TheHintFollowsTheProgramsOwnMessage) {
  svtest::ScratchDir dir;
  const std::string missing = dir.path("missing.plg");
  const svtest::RunResult run = svtest::runShadeview(missing);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.restored);
  EXPECT_EQ(run.errors,
            "shadeview: File not found (" + missing + ")\n" + sv::missingObjectHint("shadeview", missing, ""));

  // Other load errors get no hint.
  const svtest::RunResult cut = svtest::runShadeview(dir.write("cut.plg", "cut 3 1\n"));
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.errors.find("looked for"), std::string::npos) << cut.errors;
}

}  // namespace
