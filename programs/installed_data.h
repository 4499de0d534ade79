// The shared data an installed program finds beside it: the teapot under share/.
#pragma once

#include <string>

namespace sv {

// The installed teapot.plg of the installation this program runs from, or "" when there is none
// (a program run from its build tree). Programs never load it by themselves: a missing object
// file's hint names it.
std::string installedTeapot();

}  // namespace sv
