// Finding the installation's data and tools from the running program's own path.
#include "programs/installed_data.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace sv {

namespace {

std::filesystem::path ownFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

std::string installedTeapot() {
#ifdef __EMSCRIPTEN__
  return "";  // under node /proc/self/exe is node itself, whose share/ is not this installation's
#else
  namespace fs = std::filesystem;
  const fs::path folder = ownFolder();
  if (folder.empty()) return "";
  std::error_code error;
  const fs::path teapot = (folder / VIEWER_DATA_FROM_BIN / "teapot.plg").lexically_normal();
  return fs::is_regular_file(teapot, error) ? teapot.string() : "";
#endif
}

std::string defaultObjectFile(const std::string& defaultName, const std::string& installedTeapot) {
  std::error_code error;
  // Anything by the name counts, so that a teapot.plg that cannot be read is reported, not bypassed.
  if (installedTeapot.empty() ||
      std::filesystem::symlink_status(defaultName, error).type() != std::filesystem::file_type::not_found) {
    return defaultName;
  }
  return installedTeapot;
}

std::string toolCommand(const std::string& tool) {
  namespace fs = std::filesystem;
  const fs::path folder = ownFolder();
  std::error_code error;
  const fs::path beside = folder / tool;
  if (folder.empty() || !fs::is_regular_file(beside, error)) return tool;
  const char* pathVariable = std::getenv("PATH");
  std::string_view path = pathVariable ? pathVariable : "";
  while (pathVariable) {
    const std::size_t colon = path.find(':');
    const std::string_view entry = path.substr(0, colon);
    const fs::path candidate = fs::path(entry.empty() ? "." : std::string(entry)) / tool;
    // The first executable by the name is the one the shell runs.
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) {
      return fs::equivalent(candidate, beside, error) ? tool : beside.string();
    }
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return beside.string();
}

RunReporting installedReporting(const std::string& name) {
  return RunReporting{name, installedTeapot(), toolCommand("make_teapot"), toolCommand("plgconvert")};
}

}  // namespace sv
