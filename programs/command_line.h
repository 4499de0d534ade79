// The programs' command line: the object file to show, or a request for help or the version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sv {

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::string objectFile;  // empty: the program's own default, teapot.plg
  std::string error;       // for usageError: what is wrong, in one line
};

// args: the arguments after the program's name. At most one object file; -h or --help and
// --version act where they stand, so what comes after them is not looked at; "--" ends the
// options, so a file whose name starts with "-" can be named.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string usageText(std::string_view program);
// summary: what the program shows, one sentence.
std::string helpText(std::string_view program, std::string_view summary);
std::string versionText(std::string_view program);

}  // namespace sv
