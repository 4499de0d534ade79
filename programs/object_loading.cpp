// The import's hook into start-up, and the hint for a model named .plg.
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

bool arrangeObjectLoading(ProgramSettings& settings, const std::string& reportName, ImportMessages messages) {
  const std::string model = settings.objectFileName;
  if (routeOf(model) == ObjectRoute::plgText) return true;
  const std::string plgconvert = importBuilt() ? plgconvertBeside() : "";
  if (plgconvert.empty()) {
    std::cerr << cannotImportHere(reportName, model, importBuilt(), programFolder());
    return false;
  }
  settings.prepareObject = [model, plgconvert, messages](Machine& machine) {
    ImportOutput output = runPlgconvert(plgconvert, model, [&machine] { machine.look(); });
    for (const std::string& line : output.messages) {
      if (messages == ImportMessages::onTextScreen) {
        machine.printLine(printableText(line));
      } else {
        std::cerr << printableText(line) << '\n';
      }
    }
    machine.holdFileText(model, std::move(output.objectText));
  };
  return true;
}

void explainFailedLoad(const std::string& reportName, const std::string& fileName) {
  if (routeOf(fileName) != ObjectRoute::plgText) return;
  // Only a regular file is looked into again: a pipe or a device could block or give other bytes.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  std::string first(512, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) got = ::read(fd, first.data(), first.size());
  ::close(fd);
  if (got <= 0) return;
  first.resize(static_cast<std::size_t>(got));
  const std::string what = notPlgText(first);
  if (!what.empty()) std::cerr << notPlgTextHint(reportName, fileName, what);
}

}  // namespace sv
