// Argument parsing for plgconvert.
#include "tools/plgconvert/options.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "mesh/object_limits.h"

namespace sv::plgconvert {

// The 32767 and teapot.plg in this text are typed out, while parseArguments checks against
// plgCountLimit and Options sets the default name: change them together.
std::string usage() {
  return "usage: plgconvert MODEL [--out FILE] [--faces N] [--up AXIS] [--front AXIS] [--flip]\n"
         "                  [--force]\n"
         "       plgconvert --check FILE.plg\n"
         "       plgconvert --help | --version\n"
         "  MODEL         OBJ, STL, PLY, OFF, glTF/GLB, Collada, 3DS, FBX and the rest; or a .plg to repair\n"
         "  --out FILE    the object file to write (default teapot.plg; - writes it to standard output)\n"
         "  --faces N     simplify to at most N faces (default and largest 32767)\n"
         "  --up AXIS     the model's up axis: +x, -x, +y, -y, +z, -z (default +y; +z for many STL files)\n"
         "  --front AXIS  the axis the model's front faces (default +x for MD2, MD3, MDC, MD5 and\n"
         "                IQM; else +z for +y up, -y for +z up)\n"
         "  --flip        reverse every face, for a model meant to be seen from the other side\n"
         "  --force       replace an existing FILE that differs\n"
         "  --check FILE  list everything the viewer would read otherwise than meant; status 1 if any\n"
         "  --version     print the version and exit\n"
         "Exit status: 0 done (or --check clean), 1 --check found faults, 2 any error.\n";
}

// Decides by name alone, from the last dot on: cup.PLG counts, cup.plg.obj does not.
bool isPlgFile(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Setting bit 0x20 lowers ASCII capitals (P, 0x50, becomes p, 0x70) and leaves the dot, 0x2E, as
  // it is, since it has that bit already.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c | 0x20); });
  return extension == ".plg";
}

// Reads the arguments in one pass and checks how they combine only afterwards, so the order of the
// options does not matter. The plain switches may be repeated; an option with a value may not.
Options parseArguments(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> seen;
  bool haveModel = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      options.help = true;
      continue;
    }
    if (arg == "--version") {
      options.version = true;
      continue;
    }
    if (arg == "--force") {
      options.force = true;
      continue;
    }
    if (arg == "--flip") {
      options.flip = true;
      continue;
    }
    // A lone - is not taken for an option and falls through to the model below.
    if (arg.size() > 1 && arg[0] == '-') {
      if (arg != "--out" && arg != "--faces" && arg != "--up" && arg != "--front" && arg != "--check") {
        throw UsageError("unknown option \"" + arg + "\"");
      }
      if (std::find(seen.begin(), seen.end(), arg) != seen.end()) throw UsageError(arg + " given twice");
      seen.push_back(arg);
      // The next argument is the value whatever it begins with, as --up -z needs; the ++i below
      // keeps the loop from reading it again.
      if (i + 1 == args.size() || args[i + 1].empty()) throw UsageError(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--out") {
        options.out = value;
      } else if (arg == "--check") {
        options.check = value;
      } else if (arg == "--up") {
        options.up = parseAxis(value, arg);
      } else if (arg == "--front") {
        options.front = parseAxis(value, arg);
      } else {
        std::size_t faces = 0;
        // from_chars reports success for the leading digits of 12abc, so the end pointer must
        // reach the end of the value too. A sign, or a number too large for size_t, comes back as
        // an error.
        const auto result = std::from_chars(value.data(), value.data() + value.size(), faces);
        if (result.ec != std::errc{} || result.ptr != value.data() + value.size() || faces < 1 ||
            faces > static_cast<std::size_t>(plgCountLimit)) {
          throw UsageError("--faces takes a whole number from 1 to " + std::to_string(plgCountLimit) + ", not \"" +
                           value + "\"");
        }
        options.faces = faces;
      }
      continue;
    }
    if (haveModel) throw UsageError("one model at a time: \"" + options.model + "\" and \"" + arg + "\"");
    options.model = arg;
    haveModel = true;
  }
  // Comes before the checks below, so that --help works without a model.
  if (options.help || options.version) return options;
  // An empty value was refused above, so a non-empty check means the option was given. seen holds
  // only options with values, hence the separate tests of the two switches.
  if (!options.check.empty()) {
    if (haveModel || seen.size() > 1 || options.force || options.flip)
      throw UsageError("--check takes a file and nothing else");
    return options;
  }
  if (!haveModel) throw UsageError("no model given");
  if (isPlgFile(options.model) && (options.up || options.front)) {
    throw UsageError("--up and --front do not apply to a .plg, which is in the viewer's axes already");
  }
  if (options.up || options.front) checkOrientation(orientationFor(options));
  return options;
}

Orientation orientationFor(const Options& options) {
  if (isPlgFile(options.model)) return Orientation{};
  const Orientation byFormat = modelOrientation(options.model);
  Orientation orientation;
  orientation.up = options.up.value_or(byFormat.up);
  // With only --up given, the front follows from it and not from the format: a +y up format with
  // front +z would otherwise, under --up +z, have both on one axis.
  orientation.front = options.front ? *options.front : options.up ? defaultFront(*options.up) : byFormat.front;
  return orientation;
}

}  // namespace sv::plgconvert
