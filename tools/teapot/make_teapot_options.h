// Command line of make_teapot, kept apart from main so its errors can be tested.
#pragma once

#include <string>
#include <vector>

#include "tools/teapot/teapot_tessellation.h"
#include "tools/usage_error.h"

namespace sv {

struct MakeTeapotOptions {
  int steps = 4;
  std::string patchesPath;  // empty: the shipped data (tools/data/teapot-patches.txt)
  std::string outPath = "teapot.plg";
  bool help = false;
  bool version = false;
};

std::string makeTeapotUsage();

// args: the arguments after the program name. Throws UsageError.
MakeTeapotOptions parseMakeTeapotArguments(const std::vector<std::string>& args);

// Refuses a step count the data cannot be tessellated with inside the viewer's counts (UsageError).
void checkSteps(const TeapotPatches& data, int steps);

}  // namespace sv
