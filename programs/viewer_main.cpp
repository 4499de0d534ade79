// The programs' entry: command line first, then the display.
#include "programs/viewer_main.h"

#include <iostream>
#include <string>
#include <vector>

#include "driver/thread_count.h"
#include "programs/command_line.h"
#include "programs/display_choice.h"

namespace sv {

int runViewerMain(ProgramVariant program, int argc, char** argv) {
  const std::string& name = program.settings.programName;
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
  if (!line.objectFile.empty()) program.settings.objectFileName = line.objectFile;
  return runOnBestDisplay(std::move(program));
}

}  // namespace sv
