// Argument parsing for make_teapot.
#include "tools/teapot/make_teapot_options.h"

#include <charconv>
#include <system_error>

namespace sv {

// The defaults are written into this text by hand, so a change to those in MakeTeapotOptions must
// be made here too.
std::string makeTeapotUsage() {
  return "usage: make_teapot [--steps N] [--patches FILE] [--out FILE]\n"
         "       make_teapot --help | --version\n"
         "  --steps N       grid steps per patch side (default 4)\n"
         "  --patches FILE  patch data (default tools/data/teapot-patches.txt, here or in the source\n"
         "                  tree, else the installed copy)\n"
         "  --out FILE      object file to write (default teapot.plg)\n"
         "  --version       print the version and exit\n";
}

MakeTeapotOptions parseMakeTeapotArguments(const std::vector<std::string>& args) {
  MakeTeapotOptions options;
  bool seenSteps = false, seenPatches = false, seenOut = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version only set a flag and parsing goes on, so a bad argument after them still
    // throws.
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    // The pointer picks the option's own flag, and null doubles as the mark of an unknown
    // argument.
    bool* seen = arg == "--steps"     ? &seenSteps
                 : arg == "--patches" ? &seenPatches
                 : arg == "--out"     ? &seenOut
                                      : nullptr;
    if (seen == nullptr) throw UsageError("unknown argument \"" + arg + "\"");
    if (*seen) throw UsageError(arg + " given twice");
    *seen = true;
    // An empty value is refused because an empty patchesPath means the default file. The next
    // argument is taken whatever it looks like: "--out --steps" names a file "--steps".
    if (i + 1 == args.size() || args[i + 1].empty()) throw UsageError(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--steps") {
      int steps = 0;
      const auto result = std::from_chars(value.data(), value.data() + value.size(), steps);
      // Parsing stops at the first character that is no digit, so "4x" leaves the pointer short of
      // the end; "+4" and numbers too large for int set ec.
      if (result.ec != std::errc{} || result.ptr != value.data() + value.size()) {
        throw UsageError("--steps needs a whole number, not \"" + value + "\"");
      }
      if (steps < 1) throw UsageError("--steps must be at least 1, not " + value);
      options.steps = steps;
    } else if (arg == "--patches") {
      options.patchesPath = value;
    } else {
      options.outPath = value;
    }
  }
  return options;
}

void checkSteps(const TeapotPatches& data, int steps) {
  if (steps < 1) throw UsageError("--steps must be at least 1, not " + std::to_string(steps));
  // This builds the mesh for 1, 2, 3 steps and so on until one exceeds the limit. Asking before
  // tessellateTeapot makes too many steps a usage error with status 2, not a length_error with
  // status 1.
  const int largest = largestSteps(data);
  if (steps > largest) {
    throw UsageError("--steps " + std::to_string(steps) + " is too many: the viewer numbers at most " +
                     std::to_string(plgCountLimit) + " points and faces, which allows at most " +
                     std::to_string(largest) + " steps for this patch data");
  }
}

}  // namespace sv
