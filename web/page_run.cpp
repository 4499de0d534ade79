// The page's entry: one run of one program on the web display; the page makes a fresh instance
// of the module for every run, since one whose main has returned cannot run again.
#include "web/page_run.h"

#include <iostream>
#include <memory>
#include <string>

#include "driver/program.h"
#include "platform/display/web.h"
#include "programs/variants.h"

namespace sv {

int runInPage(std::string_view programName, std::string_view objectFile) {
  ProgramVariant program = makeVariant(programName);
  if (!objectFile.empty()) program.settings.objectFileName = objectFile;
  std::string whyNot;
  const std::unique_ptr<Display> display = openWebDisplay("#screen", whyNot);
  int status = 2;
  if (display) {
    SystemClock clock;
    status = runProgram(*display, clock, *program.target, program.settings);
  } else {
    std::cerr << program.settings.programName << ": " << whyNot << '\n';
  }
  std::cerr.flush();
  announceProgramEnd(status);
  return status;
}

}  // namespace sv
