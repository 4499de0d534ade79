// A program's run and what its end means for the exit status.
#include "driver/program.h"

#include <exception>
#include <filesystem>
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

int report(const RunReporting& reporting, const char* message) {
  std::cerr << reporting.name << ": " << message << '\n';
  return 1;
}

}  // namespace

// A path as the shell takes it: quoted only where it holds anything but plain name characters.
std::string shellWord(const std::string& text) {
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "_-+=.,/:@%") == std::string::npos) {
    return text;
  }
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string missingObjectHint(const std::string& name, const std::string& fileName, const std::string& installedTeapot,
                              const std::string& makeTeapot, const std::string& plgconvert) {
  std::error_code error;
  std::filesystem::path where = std::filesystem::absolute(fileName, error);
  if (error) where = fileName;
  const std::string path = shellWord(where.lexically_normal().string());
  std::string hint = name + ": looked for " + path + "\n";
  hint += name + ": make the teapot there with: " + shellWord(makeTeapot) + " --out " + path + "\n";
  if (!installedTeapot.empty()) {
    hint += name + ": or copy the installed one: cp " + shellWord(installedTeapot) + " " + path + "\n";
  }
  hint += name + ": or convert a model of your own with " + shellWord(plgconvert) + "\n";
  return hint;
}

int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program,
               const RunReporting& reporting) {
  try {
    RestoreOnExit restoreOnExit(display);
    Machine machine(display, clock);
    Viewer viewer(machine, target, program);
    viewer.run();
  } catch (const ProgramEnd&) {
    return 0;
  } catch (const PlatformError& error) {
    const int status = report(reporting, error.what());
    for (const std::string& note : error.notes()) std::cerr << note << '\n';
    if (error.kind() == ErrorKind::fileNotFound) {
      std::cerr << missingObjectHint(reporting.name, program.objectFileName, reporting.installedTeapot,
                                     reporting.makeTeapot, reporting.plgconvert);
    }
    return status;
  } catch (const std::bad_alloc&) {
    return report(reporting, errorTitle(ErrorKind::outOfMemory));
  } catch (const std::length_error&) {  // a size beyond what can be asked for
    return report(reporting, errorTitle(ErrorKind::outOfMemory));
  } catch (const std::exception& error) {
    // Whatever else ends the run, from the engine or a display's hook, after the display is back.
    return report(reporting, (std::string("internal error: ") + error.what()).c_str());
  } catch (...) {
    return report(reporting, "internal error");
  }
}

int runProgram(Display& display, ClockSource& clock, RenderTarget& target, const ProgramSettings& program) {
  return runProgram(display, clock, target, program, RunReporting{program.programName, ""});
}

}  // namespace sv
