// A missing object file: the platform's message stays as it is, and the lines after it say where
// the file was looked for and how to get one there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/program.h"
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
