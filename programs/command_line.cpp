// Reading the programs' command line, and the texts it answers with.
#include "programs/command_line.h"

namespace sv {

// Turns the arguments into one CommandLine value and builds the usage, help and version texts,
// leaving printing and exiting to the caller. The loop goes left to right and returns at the first
// help, version or faulty argument, so "a.plg --help" asks for help while "a.plg b.plg --help" is
// a usage error. If it reaches the end, action stays run. The help text begins with usageText's
// result, so the two agree.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const auto refuse = [](std::string error) {
    CommandLine refused;
    refused.action = CommandLine::Action::usageError;
    refused.error = std::move(error);
    return refused;
  };
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // A lone "-" fails the length test and is taken as a file name, as is whatever follows "--",
    // even a second "--".
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "-h" || arg == "--help") return {CommandLine::Action::help, "", ""};
      if (arg == "--version") return {CommandLine::Action::version, "", ""};
      return refuse("unknown option \"" + arg + "\"");
    }
    // An empty objectFile means that none was named yet, so an empty argument is refused rather
    // than stored.
    if (arg.empty()) return refuse("the object file's name is empty");
    if (!line.objectFile.empty()) {
      return refuse("one object file at a time: \"" + line.objectFile + "\" and \"" + arg + "\"");
    }
    line.objectFile = arg;
  }
  return line;
}

std::string usageText(std::string_view program) {
  const std::string name(program);
  return "usage: " + name + " [FILE]\n       " + name + " --help | --version\n";
}

std::string helpText(std::string_view program, std::string_view summary) {
  return usageText(program) + "\n" + std::string(summary) +
         "\n\n"
         "FILE is the object file to show, a .plg file as shadeview(1) describes it, or a model\n"
         "(OBJ, STL, PLY, OFF, glTF, GLB, ...) that plgconvert reads for it; without it,\n"
         "teapot.plg in the current directory. The program runs in a window where there is a\n"
         "desktop, else in the terminal; VIEWER_DISPLAY=window or VIEWER_DISPLAY=terminal chooses.\n"
         "\n"
         "Keys: q/a, w/s, e/d turn faster/slower about X, Y, Z; x stops turning; + and - zoom;\n"
         "c clears the screen; Escape quits (at the \"Press a key\" prompt any key goes on).\n"
         "\n"
         "  -h, --help   print this help and exit\n"
         "  --version    print the version and exit\n";
}

std::string versionText(std::string_view program) { return std::string(program) + " " VIEWER_VERSION "\n"; }

}  // namespace sv
