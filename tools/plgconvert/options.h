// The command line of plgconvert, kept apart from main so that its errors can be tested.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/plgconvert/viewer_axes.h"

namespace sv::plgconvert {

struct Options {
  bool help = false;
  bool version = false;
  std::string check;  // --check FILE: only check it
  std::string model;
  std::string out = "teapot.plg";
  std::optional<std::size_t> faces;
  std::optional<Axis> up, front;
  bool force = false;
  bool flip = false;  // --flip: every face reversed once oriented
};

std::string usage();

// args: the arguments after the program name. Throws UsageError.
Options parseArguments(const std::vector<std::string>& args);

// The model's axes: those given, the rest from its format's convention (modelOrientation).
Orientation orientationFor(const Options& options);

// A model in the viewer's own format, read by the repairing reader rather than the import library.
bool isPlgFile(const std::string& path);

}  // namespace sv::plgconvert
