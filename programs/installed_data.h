// The shared data an installed program finds beside it (the teapot under share/), and the tools
// beside it as a user can run them.
#pragma once

#include <string>

#include "driver/program.h"

namespace sv {

// The installed teapot.plg of the installation this program runs from, or "" when there is none
// (a program run from its build tree).
std::string installedTeapot();

// The object file to show when none is named: defaultName where something by that name is there to
// be read (or nothing is installed), else the installed teapot, so that an installed program runs
// from any folder. A build tree's program keeps reading defaultName, and its missing file's hint says
// how to make one.
std::string defaultObjectFile(const std::string& defaultName, const std::string& installedTeapot);

// A run's reporting under name, with the installed teapot and the tools as the hint names them.
RunReporting installedReporting(const std::string& name);

// How a user runs the tool that lies beside this program: its bare name where the shell's PATH finds
// that very file, else its full path. The bare name where this program has no such tool beside it.
std::string toolCommand(const std::string& tool);

}  // namespace sv
