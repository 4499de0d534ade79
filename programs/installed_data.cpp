// Finding the installation's data from the running program's own path.
#include "programs/installed_data.h"

#include <filesystem>
#include <system_error>

namespace sv {

std::string installedTeapot() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const fs::path teapot = (program.parent_path() / VIEWER_DATA_FROM_BIN / "teapot.plg").lexically_normal();
  return fs::is_regular_file(teapot, error) ? teapot.string() : "";
}

}  // namespace sv
