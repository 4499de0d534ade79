// make_teapot: writes the viewer's teapot.plg from the Newell teapot patches.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/teapot/make_teapot_options.h"
#include "tools/teapot/teapot_tessellation.h"

namespace {

constexpr const char* shippedPatches = "tools/data/teapot-patches.txt";

// The shipped data from the current directory, else from the source tree the tool was built from,
// else from the installation the tool runs from.
std::string defaultPatchesPath() {
  namespace fs = std::filesystem;
  if (fs::exists(shippedPatches)) return shippedPatches;
  const std::string inSource = std::string(VIEWER_SOURCE_DIR) + "/" + shippedPatches;
  if (fs::exists(inSource)) return inSource;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path installed = (program.parent_path() / VIEWER_DATA_FROM_BIN / "teapot-patches.txt").lexically_normal();
  if (!error && fs::exists(installed)) return installed.string();
  throw sv::UsageError(std::string("cannot find ") + shippedPatches + "; name the patch file with --patches");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const sv::MakeTeapotOptions options = sv::parseMakeTeapotArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << sv::makeTeapotUsage();
      return 0;
    }
    if (options.version) {
      std::cout << "make_teapot " VIEWER_VERSION "\n";
      return 0;
    }
    const std::string patchesPath = options.patchesPath.empty() ? defaultPatchesPath() : options.patchesPath;
    const sv::TeapotPatches data = sv::readTeapotPatches(patchesPath);
    sv::checkSteps(data, options.steps);
    const sv::PlgMesh mesh = sv::tessellateTeapot(data, options.steps);
    const std::string text = sv::formatPlg(mesh, "teapot");

    // Binary, so the CR LF ends are written as they are on every system.
    std::ofstream out(options.outPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(options.outPath + ": cannot open for writing");
    out << text;
    out.close();
    if (!out) throw std::runtime_error(options.outPath + ": write failed");

    std::cout << options.outPath << ": " << mesh.points.size() << " points, " << mesh.triangles.size()
              << " triangles (--steps " << options.steps << ")\n";
    return 0;
  } catch (const sv::UsageError& e) {
    std::cerr << "make_teapot: " << e.what() << "\n" << sv::makeTeapotUsage();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "make_teapot: " << e.what() << "\n";
    return 1;
  }
}
