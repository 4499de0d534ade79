// capture: runs shadeview's or smoothview's own driver on the headless display with a scripted
// keyboard and a virtual clock, and writes what the screen shows (frames, the start-up text
// screen, a GIF), or times the main loop.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/program.h"
#include "driver/thread_count.h"
#include "platform/display/headless.h"
#include "platform/errors.h"
#include "programs/installed_data.h"
#include "programs/object_loading.h"
#include "programs/variants.h"
#include "tools/key_list.h"
#include "tools/output_directory.h"
#include "tools/pictures.h"
#include "tools/usage_error.h"

namespace {

using sv::UsageError;

// Goes to standard error after a usage mistake, and to standard output ahead of the longer text
// for --help.
constexpr const char* usage =
    "usage: capture [--program shadeview|smoothview] [--object FILE] [--keys LIST] [--frames N]\n"
    "               [--out DIR [--png] [--force]] [--gif FILE] [--scale K] [--aspect]\n"
    "               [--clock-step S] [--clock-start T] [--bench]\n"
    "       capture --help | --version\n";

constexpr const char* help =
    "\n"
    "Runs shadeview's or smoothview's own driver without a screen, with scripted keys and a\n"
    "virtual clock, and writes what the screen shows, or times the main loop.\n"
    "\n"
    "  --program NAME     shadeview (default) or smoothview\n"
    "  --object FILE      the object file, or a model that plgconvert reads (default teapot.plg)\n"
    "  --keys LIST        comma-separated elements: element 0 at the \"Press a key\" prompt, element k\n"
    "                     before frame k; <esc> <space> <comma> <lt> <gt> <enter> <up> <down> <left>\n"
    "                     <right> <f1>..<f12> name keys; the program takes one key a frame;\n"
    "                     the pointer: <press X Y> <drag X Y> <release X Y> <click X Y>\n"
    "                     <rightclick X Y> at screen pixels, <wheel N>, element k's at k x 20 ms\n"
    "  --frames N         frames to run (default 100); Escape in the keys ends the run earlier\n"
    "  --out DIR          frame-00001.pgm ... (palette indices) and text.txt, the start-up screen\n"
    "  --png              indexed PNG frames in DIR instead of PGM\n"
    "  --force            remove the frames an earlier run left in DIR first, replace FILE\n"
    "  --gif FILE         every frame in one looping GIF, each shown for one clock step\n"
    "  --scale K          PNG and GIF pixels as K x K blocks (1 to 16)\n"
    "  --aspect           PNG and GIF pictures at 4:3, as the window shows them (rows repeated)\n"
    "  --clock-step S     seconds between clock readings (default 0.02)\n"
    "  --clock-start T    the first reading, seconds after midnight (default 36000)\n"
    "  --bench            time the main loop and print frames per second; writes nothing\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n";

// The defaults are repeated in the help text and have to change together with it. An empty outDir
// or gifFile means that output was not asked for, which is why parseOptions refuses empty names. A
// missing object is different from an empty one: main then picks the default.
struct Options {
  bool help = false;
  bool version = false;
  std::string program = "shadeview";
  std::optional<std::string> object;
  std::string keys;
  int frames = 100;
  std::string outDir;
  bool png = false;
  bool force = false;
  std::string gifFile;
  int scale = 1;
  bool aspect = false;
  double clockStep = 0.02;
  double clockStart = 36000;
  bool bench = false;
};

// from_chars for floating point is missing from some standard libraries (emscripten's libc++ 14):
// doubles go through strtod, held to the form from_chars reads (no sign but '-', no spaces, all of
// the text; inf and nan are numbers, a value beyond double range is out of range).
enum class Parsed { ok, notANumber, outOfRange };

// Checks the first character, lets strtod read, then requires that it used the whole text. "-.5"
// is accepted, "+1" and " 1" are refused before strtod sees them, and "0.5s" is refused after it.
Parsed parseDouble(std::string_view text, double& value) {
  const std::string copy(text);
  // Looks past a leading minus. A minus alone stays as it is and is refused below.
  const char first = copy.empty() ? '\0' : copy[0] == '-' && copy.size() > 1 ? copy[1] : copy[0];
  // strchr also finds the terminating zero of its list, so an empty text counts as a start here
  // and needs its own test on the next line.
  const bool starts = first == '.' || (first >= '0' && first <= '9') || std::strchr("iInN", first) != nullptr;
  if (!starts || first == '\0') return Parsed::notANumber;
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old ERANGE would be mistaken for
  // a new one.
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return Parsed::notANumber;
  // ERANGE is also set for values too small to represent, so the result must be infinite as well:
  // 1e999 is out of range, 1e-999 passes. The text "inf" sets no error and passes too; callers
  // that need a finite number test for it.
  return errno == ERANGE && std::isinf(value) ? Parsed::outOfRange : Parsed::ok;
}

// Reads an int with from_chars and a double with parseDouble. The option name serves only the
// error messages. Ranges are left to the caller.
template <class Number>
Number parseNumber(std::string_view option, std::string_view text) {
  Number value{};
  bool ok = false;
  if constexpr (std::is_floating_point_v<Number>) {
    const Parsed parsed = parseDouble(text, value);
    if (parsed == Parsed::outOfRange)
      throw UsageError(std::string(option) + " " + std::string(text) + " is out of range");
    ok = parsed == Parsed::ok;
  } else {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
      // An out-of-range result means that digits were read, so the text is not empty and text[0]
      // exists; its sign tells which end was passed.
      throw UsageError(std::string(option) + " " + std::string(text) + " is " +
                       (text[0] == '-' ? "too small" : "too large"));
    }
    // from_chars stops at the first character it cannot use, so "12x" leaves end short of the
    // text's end and is refused.
    ok = error == std::errc{} && end == text.data() + text.size() && !text.empty();
  }
  if (!ok) throw UsageError(std::string(option) + " takes a number, not \"" + std::string(text) + "\"");
  return value;
}

// Reads the arguments from left to right; a repeated option overrides the earlier one. Rules that
// involve several options wait until the end, so their order on the command line does not matter.
// Throws UsageError on the first mistake.
Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Moves the loop's own index on, so the value is not read again as an option. It takes
    // whatever argument follows, even one that begins with a dash.
    const auto value = [&]() -> std::string_view {
      if (i + 1 == argc) throw UsageError(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (option == "-h" || option == "--help") {
      options.help = true;
      // Returns before the combined checks, so --help works without --out, --gif or --bench.
      return options;
    } else if (option == "--version") {
      options.version = true;
      return options;
    } else if (option == "--program") {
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
    } else if (option == "--force") {
      options.force = true;
    } else if (option == "--gif") {
      options.gifFile = value();
      if (options.gifFile.empty()) throw UsageError("--gif needs a file name");
    } else if (option == "--scale") {
      options.scale = parseNumber<int>(option, value());
      if (options.scale < 1 || options.scale > 16) throw UsageError("--scale must be 1 to 16");
    } else if (option == "--aspect") {
      options.aspect = true;
    } else if (option == "--clock-step") {
      options.clockStep = parseNumber<double>(option, value());
      // The test for a finite value is needed because parseDouble accepts inf and nan, and nan < 0
      // is false. A step of 0 is allowed.
      if (!std::isfinite(options.clockStep) || options.clockStep < 0) {
        throw UsageError("--clock-step must be 0 or more seconds");
      }
    } else if (option == "--clock-start") {
      options.clockStart = parseNumber<double>(option, value());
      // The upper bound is excluded: 86400 seconds would already be the next midnight.
      if (!std::isfinite(options.clockStart) || options.clockStart < 0 || options.clockStart >= 86400) {
        throw UsageError("--clock-start must be at least 0 and below 86400 seconds");
      }
    } else if (option == "--bench") {
      options.bench = true;
    } else {
      throw UsageError("unknown option \"" + std::string(option) + "\"");
    }
  }
  if ((options.png || !options.gifFile.empty()) && !sv::canWritePngAndGif()) {
    throw UsageError("--png and --gif need libpng and giflib, and this capture was built without them");
  }
  if (options.png && options.outDir.empty()) throw UsageError("--png needs --out");
  if (options.force && options.outDir.empty() && options.gifFile.empty())
    throw UsageError("--force needs --out or --gif");
  const bool picture = options.png || !options.gifFile.empty();
  // Only the value is looked at, so an explicit --scale 1 passes without a picture.
  if (options.scale != 1 && !picture) throw UsageError("--scale needs --png or --gif");
  if (options.aspect && !picture) throw UsageError("--aspect needs --png or --gif");
  if (options.bench && (!options.outDir.empty() || !options.gifFile.empty())) {
    throw UsageError("--bench writes no files: leave out --out and --gif");
  }
  // Together with the check above, a run either times the loop or writes something, never both and
  // never neither.
  if (!options.bench && options.outDir.empty() && options.gifFile.empty()) {
    throw UsageError("nothing to write: give --out DIR, --gif FILE or --bench");
  }
  return options;
}

void writeTextScreen(std::FILE* file, const std::string& path, const sv::Machine& machine) {
  for (int row = 1; row <= sv::textRows; ++row) {
    std::string line = machine.textRow(row);
    // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole row
    // is erased and an empty line is written.
    line.erase(line.find_last_not_of(' ') + 1);
    line += '\n';
    // The stream remembers the failure, and ferror below turns it into the exception.
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) break;
  }
  // Flushed here so that an error held back by buffering, such as a full disk, is reported with
  // this path.
  if (std::fflush(file) != 0 || std::ferror(file))
    throw sv::PictureError("cannot write " + path + ": " + std::strerror(errno));
}

// Zero padding makes names sort in frame order up to frame 99999: pass 7 gives frame-00007.pgm.
// Longer numbers just get wider, and even the largest int fits the buffer.
std::string frameName(int pass, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.%s", pass, extension);
  return name;
}

// Frames of two runs must never mix: what an earlier run left stays unless --force removes it.
void clearEarlierRun(sv::OutputDirectory& out, bool force) {
  if (force) {
    out.removeEarlierFiles();
    return;
  }
  const std::vector<std::string> earlier = out.earlierFiles();
  if (earlier.empty()) return;
  std::string named = earlier.front();
  // One file is named alone; several are shown as the first, the last and the count.
  if (earlier.size() > 1) named += " ... " + earlier.back() + ", " + std::to_string(earlier.size()) + " files";
  throw sv::OutputError(out.path() + " already holds the files of an earlier run (" + named +
                        "); --force removes them first, or choose another --out");
}

}  // namespace

// Parses the options, prepares the object and hooks the output into the display's two callbacks,
// then gives control to runProgram, which calls them as the screen changes. Returns 2 for a usage
// mistake, 1 when the object cannot be arranged or an exception or write error ended the run, and
// otherwise the program's own status.
int main(int argc, char** argv) {
  using SteadyClock = std::chrono::steady_clock;
  // Read before anything else, so that the start-up time includes parsing and loading.
  const SteadyClock::time_point mainStart = SteadyClock::now();
  Options options;
  sv::HeadlessDisplay::Script script;
  try {
    options = parseOptions(argc, argv);
    if (options.help) {
      std::cout << usage << help;
      return 0;
    }
    if (options.version) {
      std::cout << "capture " VIEWER_VERSION "\n";
      return 0;
    }
    // Parsed inside the try, as is the thread choice below, so that a mistake in either is
    // reported like a wrong option, before any object is loaded or file created.
    script = sv::parseKeyList(options.keys);
    if (const sv::ThreadChoice threads = sv::chosenThreads(); !threads.error.empty()) throw UsageError(threads.error);
  } catch (const sv::UsageError& error) {
    std::cerr << "capture: " << error.what() << '\n' << usage;
    return 2;
  }

  sv::ProgramVariant variant = sv::makeVariant(options.program);
  // The variant's own file name is the input for the default, so it is read before being
  // overwritten.
  variant.settings.objectFileName =
      options.object ? *options.object : sv::defaultObjectFile(variant.settings.objectFileName, sv::installedTeapot());
  sv::ObjectLoading loading("capture", sv::ImportMessages::toStandardError);
  if (!loading.arrange(variant.settings)) return 1;
  // The script is moved into the display and must not be used afterwards.
  sv::HeadlessDisplay display(std::move(script), options.frames);
  sv::VirtualClock clock(options.clockStart, options.clockStep);

  // Empty until the output is opened further down; the callbacks test them to see what to write.
  // The GIF writer uses the descriptor of gifFile, so it is declared later and thus destroyed
  // first.
  std::optional<sv::OutputDirectory> out;
  std::optional<sv::NewFile> gifFile;
  std::optional<sv::GifWriter> gif;
  // Set up before the first output file is created.
  sv::cleanUpNewFilesOnSignals();

  // The bench times the main loop alone: from the switch to the graphics screen to the last
  // frame's key poll, so loading and the start-up screen are left out. Start-up is timed on its own,
  // from main to the switch, which comes straight after the "Press a key" wait.
  SteadyClock::time_point loopStart, loopEnd;

  // A file capture cannot write ends the run there, as its own error rather than the program's.
  std::optional<std::string> writeError;
  // Runs a write and turns a failure into the end of the program. ProgramEnd is thrown without a
  // message, so the text is kept in writeError, which main checks apart from the status.
  const auto writing = [&writeError](const auto& write) {
    try {
      write();
    } catch (const std::exception& error) {
      writeError = error.what();
      throw sv::ProgramEnd{};
    }
  };
  const auto writeFrame = [&](int pass, const sv::Machine& machine) {
    // One reading of the screen serves every format, so PGM, PNG and GIF show the same frame.
    const sv::Picture screen = sv::screenPicture(machine);
    if (out && !options.png) {
      out->write(frameName(pass, "pgm"),
                 [&](std::FILE* file, const std::string& path) { sv::writePgm(file, path, screen); });
    }
    // With PGM alone there is nothing to scale; those files keep the screen's own size.
    if (!options.png && !gif) return;
    const sv::Picture scaled = sv::scalePicture(screen, options.scale, options.aspect);
    if (options.png) {
      // out is set here, because parseOptions refuses --png without --out.
      out->write(frameName(pass, "png"), [&](std::FILE* file, const std::string& path) {
        sv::writePng(file, path, scaled, machine.palette());
      });
    }
    // The palette is read again for each frame, so colours changed during the run are passed on.
    if (gif) gif->add(scaled, machine.palette());
  };
  display.onTextScreen = [&](const sv::Machine& machine) {
    if (out) {
      writing([&] {
        out->write("text.txt", [&](std::FILE* file, const std::string& path) { writeTextScreen(file, path, machine); });
      });
    }
    // Read after text.txt is written, so that the writing does not count as loop time.
    loopStart = SteadyClock::now();
  };
  display.onFrame = [&](int pass, const sv::Machine& machine) {
    if (options.bench) {
      // Read at the last frame alone: read at every frame it would be part of what it times (in
      // WebAssembly a call out to JavaScript each time).
      if (pass == options.frames) loopEnd = SteadyClock::now();
      // Leaves before any picture is made, so the bench measures the program and not the capture.
      return;
    }
    writing([&] { writeFrame(pass, machine); });
  };

  int status = 0;
  try {
    // The GIF name is checked before the directory is touched: a refusal here happens before
    // --force has removed any earlier frames.
    if (!options.gifFile.empty()) {
      const sv::Existing existing = sv::existingAt(options.gifFile);
      if (existing == sv::Existing::other) {
        throw sv::OutputError("cannot replace " + options.gifFile + ": it is not a regular file");
      }
      // Refused before the run, not after all its frames have been drawn.
      if (existing == sv::Existing::replaceable && !options.force) {
        throw sv::OutputError(options.gifFile + " already exists; --force replaces it, or choose another --gif");
      }
      gifFile.emplace(options.gifFile);
      // Each GIF frame is shown for one clock step, so playback follows the virtual clock and not
      // the time the run took.
      gif.emplace(gifFile->descriptor(), options.gifFile, sv::gifDelay(options.clockStep));
    }
    if (!options.outDir.empty()) {
      out.emplace(options.outDir);
      // Must come before runProgram, whose frames would otherwise mix with the old ones or be
      // removed with them.
      clearEarlierRun(*out, options.force);
    }
    status = sv::runProgram(display, clock, *variant.target, variant.settings, sv::installedReporting("capture"));
    // A run that Escape ended early ends here.
    if (display.passes() < options.frames) loopEnd = SteadyClock::now();
    // A GIF is committed only after a complete run. The writer is closed first, so that everything
    // is in the file when it is committed.
    if (gif && !writeError && status == 0) {
      gif->close();
      gifFile->commit(options.force);
    }
    loading.afterRun(status);
  } catch (const std::exception& error) {
    // Catches refusals from the checks above as well as errors from the run or from finishing the
    // GIF.
    writeError = error.what();
  }
  // out is still empty if the failure came before the directory was opened.
  if ((writeError || status != 0) && out) out->removeIfUnwritten();
  // Tested apart from the status, which is still 0 when setting up the outputs failed.
  if (writeError) {
    std::cerr << "capture: " << *writeError << '\n';
    return 1;
  }
  if (status == 0 && options.bench) {
    // loopEnd was set either at the last requested frame or after an early Escape, so the rate
    // uses passes(), the frames really run: 50 frames in 0.25 seconds print as 200.0.
    const double seconds = std::chrono::duration<double>(loopEnd - loopStart).count();
    const double startUp = std::chrono::duration<double>(loopStart - mainStart).count();
    std::printf("frames: %d, seconds: %.6f, frames per second: %.1f, start-up seconds: %.6f\n", display.passes(),
                seconds, display.passes() / seconds, startUp);
  }
  return status;
}
