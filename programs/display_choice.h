// The one place where a program's display is chosen.
#pragma once

#include "programs/variants.h"

namespace sv {

// Runs the program on the first display that can be opened here: VIEWER_DISPLAY=window or
// =terminal forces one; unset, the window is tried first and the terminal next when standard
// output is one. Exit status 2, with the reason, when none can be opened.
int runOnBestDisplay(ProgramVariant program);

}  // namespace sv
