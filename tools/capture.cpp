// capture: runs shadeview's or smoothview's own driver on the headless display with a scripted
// keyboard and a virtual clock, and writes what the screen shows (frames, the start-up text
// screen, a GIF), or times the main loop.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/program.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "tools/key_list.h"
#include "tools/pictures.h"

namespace {

constexpr const char* usage =
    "usage: capture [--program shadeview|smoothview] [--object FILE] [--keys LIST] [--frames N] [--out DIR] "
    "[--png] [--gif FILE] [--scale K] [--clock-step S] [--clock-start T] [--bench]";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  std::string program = "shadeview";
  std::optional<std::string> object;
  std::string keys;
  int frames = 100;
  std::string outDir;
  bool png = false;
  std::string gifFile;
  int scale = 1;
  double clockStep = 0.02;
  double clockStart = 36000;
  bool bench = false;
};

template <class Number>
Number parseNumber(std::string_view option, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
    throw UsageError(std::string(option) + " takes a number, not \"" + std::string(text) + "\"");
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const auto value = [&]() -> std::string_view {
      if (i + 1 == argc) throw UsageError(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (option == "--program") {
      options.program = value();
      if (options.program != "shadeview" && options.program != "smoothview") {
        throw UsageError("--program takes shadeview or smoothview, not \"" + options.program + "\"");
      }
    } else if (option == "--object") {
      options.object = std::string(value());
    } else if (option == "--keys") {
      options.keys = value();
    } else if (option == "--frames") {
      options.frames = parseNumber<int>(option, value());
      if (options.frames < 1) throw UsageError("--frames must be at least 1");
    } else if (option == "--out") {
      options.outDir = value();
      if (options.outDir.empty()) throw UsageError("--out needs a directory");
    } else if (option == "--png") {
      options.png = true;
    } else if (option == "--gif") {
      options.gifFile = value();
      if (options.gifFile.empty()) throw UsageError("--gif needs a file name");
    } else if (option == "--scale") {
      options.scale = parseNumber<int>(option, value());
      if (options.scale < 1 || options.scale > 16) throw UsageError("--scale must be 1 to 16");
    } else if (option == "--clock-step") {
      options.clockStep = parseNumber<double>(option, value());
      if (!std::isfinite(options.clockStep) || options.clockStep < 0) {
        throw UsageError("--clock-step must be 0 or more seconds");
      }
    } else if (option == "--clock-start") {
      options.clockStart = parseNumber<double>(option, value());
      if (!std::isfinite(options.clockStart) || options.clockStart < 0 || options.clockStart >= 86400) {
        throw UsageError("--clock-start must be at least 0 and below 86400 seconds");
      }
    } else if (option == "--bench") {
      options.bench = true;
    } else {
      throw UsageError("unknown option \"" + std::string(option) + "\"");
    }
  }
  if (options.png && options.outDir.empty()) throw UsageError("--png needs --out");
  if (options.scale != 1 && !options.png && options.gifFile.empty()) throw UsageError("--scale needs --png or --gif");
  if (options.bench && (!options.outDir.empty() || !options.gifFile.empty())) {
    throw UsageError("--bench writes no files: leave out --out and --gif");
  }
  return options;
}

void writeTextScreen(const std::filesystem::path& path, const sv::Machine& machine) {
  std::ofstream file(path, std::ios::binary);
  for (int row = 1; row <= sv::textRows; ++row) {
    std::string line = machine.textRow(row);
    line.erase(line.find_last_not_of(' ') + 1);
    file << line << '\n';
  }
  if (!file.flush()) throw sv::PictureError("cannot write " + path.string());
}

std::string frameName(int pass, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.%s", pass, extension);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  using SteadyClock = std::chrono::steady_clock;
  const SteadyClock::time_point mainStart = SteadyClock::now();
  Options options;
  sv::HeadlessDisplay::Script script;
  try {
    options = parseOptions(argc, argv);
    script = sv::parseKeyList(options.keys);
  } catch (const std::runtime_error& error) {
    std::cerr << "capture: " << error.what() << '\n' << usage << '\n';
    return 2;
  }

  sv::ProgramVariant variant = sv::makeVariant(options.program);
  if (options.object) variant.settings.objectFileName = *options.object;
  sv::HeadlessDisplay display(std::move(script), options.frames);
  sv::VirtualClock clock(options.clockStart, options.clockStep);

  const std::filesystem::path outDir = options.outDir;
  std::optional<sv::GifWriter> gif;
  if (!options.gifFile.empty()) gif.emplace(options.gifFile);

  // The bench times the main loop alone: from the switch to the graphics screen to the last
  // frame's key poll, so loading and the start-up screen are left out. Start-up is timed on its own,
  // from main to the switch, which comes straight after the "Press a key" wait.
  SteadyClock::time_point loopStart, loopEnd;

  display.onTextScreen = [&](const sv::Machine& machine) {
    if (!outDir.empty()) writeTextScreen(outDir / "text.txt", machine);
    loopStart = SteadyClock::now();
  };
  display.onFrame = [&](int pass, const sv::Machine& machine) {
    if (options.bench) {
      loopEnd = SteadyClock::now();
      return;
    }
    if (outDir.empty() && !gif) return;
    const sv::Picture screen = sv::screenPicture(machine);
    if (!outDir.empty() && !options.png) sv::writePgm((outDir / frameName(pass, "pgm")).string(), screen);
    if (!options.png && !gif) return;
    const sv::Picture scaled = sv::scalePicture(screen, options.scale);
    if (options.png) sv::writePng((outDir / frameName(pass, "png")).string(), scaled, machine.palette());
    if (gif) gif->add(scaled, machine.palette());
  };

  int status = 0;
  try {
    if (!outDir.empty()) std::filesystem::create_directories(outDir);
    status = sv::runProgram(display, clock, *variant.target, variant.settings);
    if (gif) gif->close();
  } catch (const std::exception& error) {
    std::cerr << "capture: " << error.what() << '\n';
    return 1;
  }
  if (status == 0 && options.bench) {
    const double seconds = std::chrono::duration<double>(loopEnd - loopStart).count();
    const double startUp = std::chrono::duration<double>(loopStart - mainStart).count();
    std::printf("frames: %d, seconds: %.6f, frames per second: %.1f, start-up seconds: %.6f\n", display.passes(),
                seconds, display.passes() / seconds, startUp);
  }
  return status;
}
