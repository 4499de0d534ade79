// A program's run and what its end means for the exit status.
#include "driver/program.h"

#include <exception>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/errors.h"

namespace sv {

namespace {

// Gives the display back however the run ends, before any message reaches standard error.
class RestoreOnExit {
 public:
  explicit RestoreOnExit(Display& display) : display_(display) {}
  ~RestoreOnExit() { display_.restore(); }
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;

 private:
  Display& display_;
};

int report(const ProgramSettings& program, const char* message) {
  std::cerr << program.programName << ": " << message << '\n';
  return 1;
}

}  // namespace

int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program) {
  try {
    RestoreOnExit restoreOnExit(display);
    Machine machine(display, clock);
    Viewer viewer(machine, target, program);
    viewer.run();
  } catch (const ProgramEnd&) {
    return 0;
  } catch (const PlatformError& error) {
    return report(program, error.what());
  } catch (const std::bad_alloc&) {
    return report(program, errorTitle(ErrorKind::outOfMemory));
  } catch (const std::length_error&) {  // a size beyond what can be asked for
    return report(program, errorTitle(ErrorKind::outOfMemory));
  } catch (const std::exception& error) {
    // Whatever else ends the run, from the engine or a display's hook, after the display is back.
    return report(program, (std::string("internal error: ") + error.what()).c_str());
  } catch (...) {
    return report(program, "internal error");
  }
}

}  // namespace sv
