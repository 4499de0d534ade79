// The programs' entry: command line first, then the display.
#include "programs/viewer_main.h"

#include <iostream>
#include <string>
#include <vector>

#include "driver/thread_count.h"
#include "programs/command_line.h"
#include "programs/display_choice.h"
#include "programs/installed_data.h"
#include "programs/object_loading.h"

namespace sv {

// Takes a program from its command line to its exit status, leaving at the first step that settles
// the outcome. Settings are completed in place, by the object file's name and then by arrange,
// before the whole program is moved into the run.
int runViewerMain(ProgramVariant program, int argc, char** argv) {
  // Refers into program, which is moved away below: name must not be read after that, and loading
  // keeps its own string.
  const std::string& name = program.settings.programName;
  // Skips the program's name, unless argc is 0 and there is none to skip.
  const CommandLine line = parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (line.action) {
    case CommandLine::Action::help: std::cout << helpText(name, program.summary); return 0;
    case CommandLine::Action::version: std::cout << versionText(name); return 0;
    case CommandLine::Action::usageError: std::cerr << name << ": " << line.error << '\n' << usageText(name); return 2;
    case CommandLine::Action::run: break;
  }
  if (const ThreadChoice threads = chosenThreads(); !threads.error.empty()) {
    std::cerr << name << ": " << threads.error << '\n';
    return 2;
  }
  program.settings.objectFileName =
      line.objectFile.empty() ? defaultObjectFile(program.settings.objectFileName, installedTeapot()) : line.objectFile;
  ObjectLoading loading(name, ImportMessages::onTextScreen);
  if (!loading.arrange(program.settings)) return 1;
  const int status = runOnBestDisplay(std::move(program));
  loading.afterRun(status);
  return status;
}

}  // namespace sv
