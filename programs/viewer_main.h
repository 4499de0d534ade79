// The programs' entry: the command line is answered before any display opens.
#pragma once

#include "programs/variants.h"

namespace sv {

// --help and --version print to standard output (status 0); a command line that cannot be acted
// on prints what is wrong and the usage to standard error (status 2); otherwise the program runs
// on the best display, on the object file named or its own default.
int runViewerMain(ProgramVariant program, int argc, char** argv);

}  // namespace sv
