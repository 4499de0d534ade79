// A program's run on the display its entry chose, and what the run's end means for the exit status.
#pragma once

#include <string>

#include "driver/viewer.h"
#include "platform/display.h"

namespace sv {

// How a run tells its failures on standard error.
struct RunReporting {
  std::string name;             // begins every line: the program's own, or that of the tool running it
  std::string installedTeapot;  // the hint for a missing object file names it; "" where none is installed
  // The commands the hint names for the tools, as the user can run them (a full path where needed).
  std::string makeTeapot = "make_teapot";
  std::string plgconvert = "plgconvert";
};

// Exit status 0 when the program ends through endProgram, 1 with the message on standard error
// when a platform error or any other exception ends it; a missing object file's message is
// followed by missingObjectHint. The display is restored on every path, before any message.
int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program,
               const RunReporting& reporting);
// Reporting under the program's own name, with no installed teapot.
int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program);

// A path as the shell takes it: quoted only where it holds anything but plain name characters.
std::string shellWord(const std::string& text);

// Where the missing object file was looked for (its full path) and how to make one there, each line
// begun with name; the tools are named by the commands given.
std::string missingObjectHint(const std::string& name, const std::string& fileName, const std::string& installedTeapot,
                              const std::string& makeTeapot = "make_teapot",
                              const std::string& plgconvert = "plgconvert");

}  // namespace sv
