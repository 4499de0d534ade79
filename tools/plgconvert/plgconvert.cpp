// plgconvert: turns a model of any common format into the viewer's object file, or checks one.
#include <csignal>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/plgconvert/convert.h"
#include "tools/plgconvert/options.h"
#include "tools/plgconvert/plg_check.h"
#include "tools/plgconvert/plg_text.h"

namespace {

using namespace sv::plgconvert;

// A command line mistake or a thrown exception ends with 2, faults found in a checked file with 1,
// so a script can tell a bad file from a run that never finished.
constexpr int statusError = 2;
constexpr int statusFaults = 1;

// The findings are this mode's result, so they go to standard output, each as path:line: message,
// with the total last. The exit status follows the list: 0 when it is empty, 1 otherwise.
int check(const std::string& path) {
  const std::vector<Finding> findings = checkPlgText(readWholeFile(path));
  for (const Finding& finding : findings) std::cout << path << ":" << finding.line << ": " << finding.message << "\n";
  if (findings.empty()) {
    std::cout << path << ": the viewer reads it as written\n";
    return 0;
  }
  std::cout << path << ": " << findings.size() << (findings.size() == 1 ? " fault\n" : " faults\n");
  return statusFaults;
}

// Notes from convertModel and the closing summary go to standard error, so that output piped from
// "-" holds the object's text and nothing else.
int convert(const Options& options) {
  ConvertSettings settings;
  settings.model = options.model;
  // Without a face count on the command line, faceTarget keeps the default that ConvertSettings
  // gives it.
  if (options.faces) settings.faceTarget = *options.faces;
  settings.orientation = orientationFor(options);
  settings.flip = options.flip;
  const Converted converted = convertModel(settings, std::cerr);
  const PlgObject& object = converted.object;
  // "-" is standard output, as the convention goes; "./-" still names a file.
  const bool toStandardOutput = options.out == "-";
  // Standard output has no earlier file to compare with, so there the outcome stays created and
  // the summary adds no remark.
  WriteOutcome outcome = WriteOutcome::created;
  if (toStandardOutput) {
    const std::string text = formatPlg(object);
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The flush pushes out what the stream still buffers, so a full disk or a failed write raises
    // an error here instead of passing unnoticed behind a status of 0.
    if (!std::cout.flush()) throw std::runtime_error("cannot write the object to standard output");
  } else {
    outcome = writeReplacing(options.out, formatPlg(object), options.force);
  }
  std::cerr << "plgconvert: written " << (toStandardOutput ? "standard output" : options.out) << ": " << object.name
            << ", " << object.points.size() << (object.points.size() == 1 ? " point and " : " points and ")
            << object.triangles.size() << (object.triangles.size() == 1 ? " face" : " faces")
            << (outcome == WriteOutcome::unchanged  ? " (the file already held them; left as it was)"
                : outcome == WriteOutcome::replaced ? " (replaced the file that was there)"
                                                    : "")
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Past a file size limit a write fails (EFBIG) and says so, here as anywhere, instead of ending
  // the run where it stands.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    const Options options = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usage();
      return 0;
    }
    if (options.version) {
      std::cout << "plgconvert " VIEWER_VERSION "\n";
      return 0;
    }
    return options.check.empty() ? convert(options) : check(options.check);
  } catch (const UsageError& e) {
    // The usage text follows the message for a command line mistake alone; other failures print
    // just their own message.
    std::cerr << "plgconvert: " << e.what() << "\n" << usage();
    return statusError;
  } catch (const std::exception& e) {
    std::cerr << "plgconvert: " << e.what() << "\n";
    return statusError;
  }
}
