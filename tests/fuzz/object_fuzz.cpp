// Fuzz target: any bytes as the object file, through the reader, preparation and a few frames of
// either program, with keys from the input. Each run must end with status 0 or 1, the display
// given back, and a message without a raw control byte.
//
// Input: a first line of controls, then the object file. The first control byte chooses the
// program ('m' smoothview, anything else shadeview); each further byte is a key, the first at the
// "Press a key" wait and one per pass after it (byte 0 makes the next byte an extended key).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/program.h"
#include "mesh/object_reader.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "programs/variants.h"

namespace {

// A wide face costs a step per column, visible or not, until the rasterizer skips what lies off
// screen; so only objects of at most 32 faces go on to frames, at most six of them. The slowest
// input, 32 faces across 32 000 columns and 190 rows each, then takes about 3 s in the fuzz build,
// well inside its 30 s timeout. The reader and preparation see every object.
constexpr float mostFacesDrawn = 32;
constexpr std::size_t mostPasses = 6;

struct Controls {
  bool smooth = false;
  std::vector<std::string> keys;  // keys[0] at the wait, keys[k] before pass k polls
};

Controls readControls(std::string_view line) {
  Controls controls;
  if (line.empty()) return controls;
  controls.smooth = line[0] == 'm';
  for (std::size_t i = 1; i < line.size() && controls.keys.size() < mostPasses + 1; ++i) {
    if (line[i] == '\0' && i + 1 < line.size()) {
      controls.keys.push_back(std::string(line.substr(i, 2)));
      ++i;
    } else {
      controls.keys.push_back(std::string(1, line[i]));
    }
  }
  return controls;
}

// The polygon count of the header as the reader takes it, to decide whether frames are drawn.
float declaredFaces(std::string_view object) {
  const std::string_view firstLine = object.substr(0, object.find_first_of("\r\n"));
  std::string_view rest = sv::stripLeadingSpaces(firstLine);
  sv::takeField(rest);
  sv::takeField(rest);
  return static_cast<float>(sv::readNumber(rest));
}

// Presses the scripted keys; ends the run at the wait when no frame is to be drawn, else after
// the last scripted pass.
class FuzzDisplay final : public sv::Display {
 public:
  FuzzDisplay(std::vector<std::string> keys, bool drawFrames) : keys_(std::move(keys)), drawFrames_(drawFrames) {}

  void keyPoll(sv::Machine& machine) override {
    if (machine.mode() == sv::VideoMode::text) {
      if (!drawFrames_) machine.endProgram();
      if (!waitFed_) machine.keys().push(keys_.empty() || keys_[0].empty() ? " " : keys_[0]);
      waitFed_ = true;
      return;
    }
    ++passes_;
    if (static_cast<std::size_t>(passes_) < keys_.size()) machine.keys().push(keys_[passes_]);
    if (static_cast<std::size_t>(passes_) + 1 >= std::max<std::size_t>(keys_.size(), 2)) machine.endProgram();
  }
  void restore() override { restored_ = true; }
  bool restored() const { return restored_; }

 private:
  std::vector<std::string> keys_;
  bool drawFrames_;
  bool waitFed_ = false;
  int passes_ = 0;
  bool restored_ = false;
};

// The object file lives in memory; the machine opens it by name like any other file.
int objectFile() {
  static const int fd = memfd_create("object", 0);
  if (fd < 0) std::abort();
  return fd;
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "object_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const Controls controls = readControls(input.substr(0, lineEnd));
  const std::string_view object = lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);

  const int fd = objectFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, object.data(), object.size(), 0) != static_cast<ssize_t>(object.size())) {
    std::abort();
  }

  sv::ProgramVariant variant = controls.smooth ? sv::makeSmoothview() : sv::makeShadeview();
  variant.settings.objectFileName = "/proc/self/fd/" + std::to_string(fd);
  FuzzDisplay display(controls.keys, declaredFaces(object) <= mostFacesDrawn);
  sv::VirtualClock clock(36000.0, 0.02);

  std::ostringstream errors;
  std::streambuf* const standardError = std::cerr.rdbuf(errors.rdbuf());
  const int status = sv::runProgram(display, clock, *variant.target, variant.settings);
  std::cerr.rdbuf(standardError);

  const std::string message = errors.str();
  if (status != 0 && status != 1) fail("exit status", std::to_string(status));
  if (!display.restored()) fail("display", "not restored");
  if ((status == 0) != message.empty()) fail("status and message disagree", message);
  if (!message.empty()) {
    if (message.back() != '\n') fail("message", "does not end its line");
    for (std::size_t i = 0; i + 1 < message.size(); ++i) {
      const auto byte = static_cast<unsigned char>(message[i]);
      if (byte < 32 || byte > 126) fail("raw byte in the message", std::to_string(byte));
    }
  }
  return 0;
}
