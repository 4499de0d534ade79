// How a program reads the object file it is given: as PLG text, or as a model that plgconvert
// converts first (object_route.h says which).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/viewer.h"

namespace sv {

// Where what the import did is shown. The window and the terminal show it on the text screen
// while the import runs, just before the start-up text, and repeat it on standard error once the
// display is given back; capture writes it to standard error when the import is done. Neither changes the
// start-up screen, which stays the object file's.
enum class ImportMessages { onTextScreen, toStandardError };

class ObjectLoading {
 public:
  ObjectLoading(std::string reportName, ImportMessages messages);

  // Makes settings read its object file the way its name says. A model that cannot be read here
  // (this build has no import, or plgconvert is not beside the program) is told on standard
  // error with how to get a .plg, each line begun with the report name; false then, and the run
  // is not to start.
  bool arrange(ProgramSettings& settings);

  // After the run, with the display given back: the import's lines where they are repeated, and
  // after a failure (status 1), for a file read as PLG text that plainly holds something else,
  // the lines that say so.
  void afterRun(int status) const;

 private:
  std::string reportName_;
  ImportMessages messages_;
  std::string fileName_;
  std::shared_ptr<std::vector<std::string>> importLines_;  // of an import that succeeded
};

}  // namespace sv
