// How a program reads the object file it is given: as PLG text, or as a model that plgconvert
// converts first (object_route.h says which).
#pragma once

#include <string>

#include "driver/viewer.h"

namespace sv {

// Where what the import did is shown: on the text screen before the loading line (the window and
// the terminal), or on standard error (capture, whose start-up screen stays the object file's).
enum class ImportMessages { onTextScreen, toStandardError };

// Makes settings read its object file the way its name says. A model that cannot be read here (this
// build has no import, or plgconvert is not beside the program) is told on standard error with how
// to get a .plg, each line begun with reportName; false then, and the run is not to start.
bool arrangeObjectLoading(ProgramSettings& settings, const std::string& reportName, ImportMessages messages);

// After a run that failed: a file read as PLG text that plainly holds something else gets the
// lines that say so, on standard error.
void explainFailedLoad(const std::string& reportName, const std::string& fileName);

}  // namespace sv
