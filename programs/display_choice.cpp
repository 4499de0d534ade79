// Display choice: forced by VIEWER_DISPLAY, else the window, else the terminal.
#include "programs/display_choice.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "driver/program.h"
#include "platform/display/displays.h"
#include "platform/errors.h"
#include "programs/installed_data.h"

namespace sv {

namespace {

// Opens one display, runs the program on it and returns the run's result, or prints the reason to
// standard error and returns 2. openDisplay hands back the display or null, and runOnBestDisplay
// prints whyNot after the program's name when it gets null.
std::unique_ptr<Display> openDisplay(const std::string& programName, std::string& whyNot) {
  const char* forced = std::getenv("VIEWER_DISPLAY");
  const std::string choice = forced ? forced : "";
  if (choice == "window") return openWindowDisplay(programName, whyNot);
  if (choice == "terminal") return openTerminalDisplay(whyNot);
  // Another value is refused instead of falling back, so a misspelt "windows" gives an error; a
  // variable set to nothing counts as unset.
  if (!choice.empty()) {
    whyNot = "VIEWER_DISPLAY is \"" + printableText(choice) + "\"; it takes \"window\" or \"terminal\"";
    return nullptr;
  }
  std::string windowWhy;
  if (auto window = openWindowDisplay(programName, windowWhy)) return window;
  // Only this fallback checks that standard output is a terminal; a forced "terminal" goes
  // straight to openTerminalDisplay.
  if (isatty(STDOUT_FILENO)) {
    std::string terminalWhy;
    if (auto terminal = openTerminalDisplay(terminalWhy)) return terminal;
    whyNot = "no display is available: " + windowWhy + "; " + terminalWhy;
    return nullptr;
  }
  whyNot = "no display is available: " + windowWhy +
           ", and standard output is not a terminal (for headless runs use capture)";
  return nullptr;
}

}  // namespace

int runOnBestDisplay(ProgramVariant program) {
  std::string why;
  std::unique_ptr<Display> display = openDisplay(program.settings.programName, why);
  if (!display) {
    std::cerr << program.settings.programName << ": " << why << '\n';
    return 2;
  }
  SystemClock clock;
  return runProgram(*display, clock, *program.target, program.settings,
                    installedReporting(program.settings.programName));
}

}  // namespace sv
