// Program entry: display choice, the run, and what its end means for the exit status.
#include "driver/program.h"

#include <iostream>
#include <memory>
#include <new>

#include "platform/display/headless.h"
#include "platform/display/select.h"
#include "platform/errors.h"

namespace sv {

int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program) {
  try {
    Machine machine(display, clock);
    Viewer viewer(machine, target, program);
    viewer.run();
  } catch (const ProgramEnd&) {
    display.restore();
    return 0;
  } catch (const RunStopped&) {
    display.restore();
    return 0;
  } catch (const PlatformError& error) {
    display.restore();
    std::cerr << program.programName << ": " << error.what() << '\n';
    return 1;
  } catch (const std::bad_alloc&) {
    display.restore();
    std::cerr << program.programName << ": " << errorTitle(ErrorKind::outOfMemory) << '\n';
    return 1;
  }
}

int runOnBestDisplay(RenderTarget& target, const ProgramSettings& program) {
  std::string why;
  std::unique_ptr<Display> display = openDisplay(program.programName, why);
  if (!display) {
    std::cerr << program.programName << ": " << why << '\n';
    return 2;
  }
  SystemClock clock;
  return runProgram(*display, clock, target, program);
}

}  // namespace sv
