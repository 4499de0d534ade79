// The programs' command line: the table of what each argument list means, and the built programs
// answering before any display is opened.
#include "programs/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Action = sv::CommandLine::Action;

TEST(CommandLine, WhatEachArgumentListMeans) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string objectFile;
    std::string error;  // part of it
  };
  const std::vector<Case> cases = {
      {{}, Action::run, "", ""},
      {{"my.plg"}, Action::run, "my.plg", ""},
      {{"dir/with space.plg"}, Action::run, "dir/with space.plg", ""},
      {{"-"}, Action::run, "-", ""},  // a name, not an option
      {{"--", "-odd.plg"}, Action::run, "-odd.plg", ""},
      {{"--", "--help"}, Action::run, "--help", ""},
      {{"--help"}, Action::help, "", ""},
      {{"-h"}, Action::help, "", ""},
      {{"--version"}, Action::version, "", ""},
      // Help and version act where they stand; what follows them is not looked at.
      {{"my.plg", "--help"}, Action::help, "", ""},
      {{"--version", "--bogus", "a", "b"}, Action::version, "", ""},
      {{"--help", "--version"}, Action::help, "", ""},
      {{"a.plg", "b.plg"}, Action::usageError, "", "one object file at a time: \"a.plg\" and \"b.plg\""},
      {{"--bogus"}, Action::usageError, "", "unknown option \"--bogus\""},
      {{"-x", "my.plg"}, Action::usageError, "", "unknown option \"-x\""},
      {{"--bogus", "--help"}, Action::usageError, "", "unknown option \"--bogus\""},
      {{"--object", "my.plg"}, Action::usageError, "", "unknown option \"--object\""},
      {{""}, Action::usageError, "", "the object file's name is empty"},
      {{"a.plg", "--", "b.plg"}, Action::usageError, "", "one object file at a time"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "] ";
    const sv::CommandLine line = sv::parseCommandLine(c.args);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.objectFile, c.objectFile) << shown;
    if (c.error.empty()) {
      EXPECT_EQ(line.error, "") << shown;
    } else {
      EXPECT_NE(line.error.find(c.error), std::string::npos) << shown << line.error;
    }
  }
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The version is set once, in the top CMakeLists.txt.
std::string projectVersion() {
  const std::string cmake = readFile(fs::path(VIEWER_SOURCE_DIR) / "CMakeLists.txt");
  const std::string lead = "project(shadeview VERSION ";
  const std::size_t at = cmake.find(lead);
  if (at == std::string::npos) return "?";
  const std::size_t start = at + lead.size();
  return cmake.substr(start, cmake.find_first_not_of("0123456789.", start) - start);
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// The program with the arguments, given (shell-quoted) as one string, and a display setting no
// display accepts: a run that got as far as opening one says so and ends with status 2.
Outcome runProgram(const std::string& program, const std::string& args) {
  const fs::path dir = fs::temp_directory_path() / ("command_line_test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string command = "cd '" + dir.string() + "' && VIEWER_DISPLAY=none '" + VIEWER_BIN_DIR + "/" + program +
                              "' " + args + " >out 2>err";
  const int raw = std::system(command.c_str());
  Outcome run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "out"), readFile(dir / "err")};
  fs::remove_all(dir);
  return run;
}

TEST(CommandLine, TheProgramsAnswerBeforeAnyDisplay) {
  for (const std::string program : {"shadeview", "smoothview"}) {
    const std::string usage = "usage: " + program + " [FILE]\n       " + program + " --help | --version\n";

    const Outcome version = runProgram(program, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, program + " " + projectVersion() + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome help = runProgram(program, "-h");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("teapot.plg in the current directory"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    for (const auto& [args, error] : std::vector<std::pair<std::string, std::string>>{
             {"a.plg b.plg", "one object file at a time: \"a.plg\" and \"b.plg\""},
             {"--bogus", "unknown option \"--bogus\""},
             {"''", "the object file's name is empty"}}) {
      const Outcome wrong = runProgram(program, args);
      EXPECT_EQ(wrong.status, 2) << args;
      EXPECT_EQ(wrong.err, program + ": " + error + "\n" + usage) << args;
      EXPECT_EQ(wrong.out, "") << args;
    }

    // One file is a run: it reaches the display choice, which refuses the setting.
    const Outcome file = runProgram(program, "my.plg");
    EXPECT_EQ(file.status, 2);
    EXPECT_EQ(file.err, program + ": VIEWER_DISPLAY is \"none\"; it takes \"window\" or \"terminal\"\n");
  }
}

}  // namespace
