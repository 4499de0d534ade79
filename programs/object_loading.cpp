// The import's hook into start-up, and what is told after the run.
#include "programs/object_loading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <utility>

#include "platform/errors.h"
#include "programs/object_route.h"
#include "programs/plgconvert_child.h"

namespace sv {

namespace {

// What a file read as PLG text plainly is instead, or "".
std::string lookInto(const std::string& fileName) {
  // Only a regular file is looked into again: a pipe or a device could block or give other bytes.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat status {};
  std::string first(512, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = ::read(fd, first.data(), first.size());
  ::close(fd);
  if (got <= 0) return "";
  first.resize(static_cast<std::size_t>(got));
  return notPlgText(first);
}

}  // namespace

ObjectLoading::ObjectLoading(std::string reportName, ImportMessages messages)
    : reportName_(std::move(reportName)), messages_(messages) {}

bool ObjectLoading::arrange(ProgramSettings& settings) {
  fileName_ = settings.objectFileName;
  if (routeOf(fileName_) == ObjectRoute::plgText) return true;
  const std::string plgconvert = importBuilt() ? plgconvertBeside() : "";
  if (plgconvert.empty()) {
    std::cerr << cannotImportHere(reportName_, fileName_, importBuilt(), programFolder());
    return false;
  }
  importLines_ = std::make_shared<std::vector<std::string>>();
  settings.prepareObject = [model = fileName_, plgconvert, messages = messages_,
                            kept = importLines_](Machine& machine) {
    const bool onScreen = messages == ImportMessages::onTextScreen;
    if (onScreen) {
      machine.setTextMode();
      machine.clearScreen();
      machine.printLine(printableText("Converting " + model + " with plgconvert..."));
    }
    ImportOutput output = runPlgconvert(
        plgconvert, model, [&machine] { machine.look(); },
        [&](const std::string& line) {
          if (onScreen) machine.printLine(printableText(line));
        });
    // Where they go to standard error at once, a failure's message carries them instead.
    if (onScreen) {
      *kept = std::move(output.messages);
    } else {
      for (const std::string& line : output.messages) std::cerr << printableText(line) << '\n';
    }
    machine.holdFileText(model, std::move(output.objectText));
  };
  return true;
}

void ObjectLoading::afterRun(int status) const {
  if (importLines_) {
    for (const std::string& line : *importLines_) std::cerr << printableText(line) << '\n';
  }
  if (status != 1 || routeOf(fileName_) != ObjectRoute::plgText) return;
  const std::string what = lookInto(fileName_);
  if (!what.empty()) std::cerr << notPlgTextHint(reportName_, fileName_, what);
}

}  // namespace sv
