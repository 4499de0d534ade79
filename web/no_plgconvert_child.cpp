// Under node and in the browser no child process runs: there is no plgconvert beside the program,
// so a model is told that this build reads .plg files alone, and nothing reaches runPlgconvert.
#include "platform/errors.h"
#include "programs/plgconvert_child.h"

namespace sv {

std::string plgconvertBeside() { return ""; }

std::string programFolder() { return ""; }

ImportOutput runPlgconvert(const std::string&, const std::string& model, const std::function<void()>&,
                           const std::function<void(const std::string&)>&) {
  throw PlatformError(ErrorKind::cannotImport, model + ": no program can be run here");
}

}  // namespace sv
