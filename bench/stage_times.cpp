// Each stage of a pass timed on its own, over turning frames, without Google Benchmark: built
// natively and for node alike, so that a WebAssembly pass can be taken apart the way the native
// benchmarks take a native one apart. Every figure is the least over the rounds of the mean time a
// frame takes, so that a disturbed round does not count.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "render/depth_sort.h"
#include "render/rotation.h"
#include "render/shading.h"
#include "render/transform.h"

namespace {

constexpr const char* usage = "usage: stage_times [--program shadeview|smoothview] [--object FILE] [--rounds N]\n";

// The steady clock never runs backwards, and its starting point is arbitrary, so only the
// difference of two readings means anything.
double seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The store as a pass leaves it after shading (the list unsorted) and after sorting, with the
// angles that made it.
struct Frame {
  float angleX, angleY, angleZ;
  // The keys and the unsorted list are the sort's input.
  std::vector<float> keys;
  // From the sorted list on, these are what the drawing is given back, so that it can be timed
  // without shading or sorting first.
  std::vector<std::int16_t> unsorted, sorted, columns, rows;
  std::vector<std::uint8_t> offRange;
  std::vector<float> shades;
  // The list is filled from position 1, so this is both the number of visible faces and the last
  // position in use.
  int count;
};

// The order is that of the names below and of the printed rows; the closing enumerator is the
// count that sizes the arrays.
enum Stage { turn, shade, vertexShades, sort, draw, show, pass, stages };
constexpr const char* stageNames[stages] = {"turn and project", "face shading", "vertex shades", "depth sort",
                                            "drawing",          "showing",      "whole pass"};

int run(const std::string& program, const std::string& object, int rounds) {
  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant = sv::makeVariant(program);
  variant.settings.objectFileName = object;
  sv::Viewer viewer(machine, *variant.target, variant.settings);
  viewer.startUp();
  viewer.startGraphics();
  viewer.speedX = 2;
  viewer.speedY = 2;
  sv::MeshStore& s = viewer.store;
  sv::RenderTarget& target = *variant.target;
  sv::DepthSortScratch scratch;
  scratch.reserve(static_cast<int>(s.depthKey.size()));

  // Adds each stage's time to t, which the caller zeroes. One reading ends a stage and starts the
  // next. The count is reset first because the list grows from it, and the matrix is made before
  // the transform that uses it.
  const auto shadeStages = [&](const Frame& f, double* t) {
    s.visibleCount = 0;
    double at = seconds();
    sv::buildRotationMatrix(viewer.render, f.angleX, f.angleY, f.angleZ);
    sv::transformVertices(s, viewer.render, viewer.centreX, viewer.centreY);
    double next = seconds();
    t[turn] += next - at;
    sv::shadeFaces(s, viewer.render, viewer.maxShade);
    at = seconds();
    t[shade] += at - next;
    sv::averageVertexShades(s, viewer.shadeOrder, 0, viewer.shadeOrder.positions() - 1);
    t[vertexShades] += seconds() - at;
  };

  // The frames lie five turning steps apart and are recorded once, before any round, so that every
  // round times the same work.
  constexpr int frameCount = 32;
  std::vector<Frame> frames;
  for (int k = 0; k < frameCount; ++k) {
    for (int skip = 0; skip < 5; ++skip) viewer.advanceAngles();
    Frame f{viewer.angleX, viewer.angleY, viewer.angleZ, {}, {}, {}, {}, {}, {}, {}, 0};
    // The recording runs the same stages, but its times are dropped.
    double ignored[stages] = {};
    shadeStages(f, ignored);
    // Copied before the sort rearranges the list, so that each round can sort the same input
    // again.
    f.keys = s.depthKey, f.unsorted = s.drawList, f.count = s.visibleCount;
    sv::sortFacesToDraw(s, 1, s.visibleCount, scratch);
    f.sorted = s.drawList, f.columns = s.screenX, f.rows = s.screenY, f.offRange = s.offRange, f.shades = s.vertShade;
    frames.push_back(std::move(f));
  }

  double least[stages];
  // Larger than any real mean, so the first round replaces it.
  std::fill(least, least + stages, 1e30);
  for (int round = 0; round < rounds; ++round) {
    double t[stages] = {};
    for (const Frame& f : frames) shadeStages(f, t);
    for (const Frame& f : frames) {
      // Without this the sort would get the last shaded frame, or a list it had already sorted.
      // The copying stays outside the timed part.
      std::copy(f.keys.begin(), f.keys.end(), s.depthKey.begin());
      std::copy(f.unsorted.begin(), f.unsorted.end(), s.drawList.begin());
      const double at = seconds();
      sv::sortFacesToDraw(s, 1, f.count, scratch);
      t[sort] += seconds() - at;
    }
    for (const Frame& f : frames) {
      // The store still holds the vertex values of the last frame shaded, so each frame's own are
      // put back before it is drawn.
      std::copy(f.sorted.begin(), f.sorted.end(), s.drawList.begin());
      std::copy(f.columns.begin(), f.columns.end(), s.screenX.begin());
      std::copy(f.rows.begin(), f.rows.end(), s.screenY.begin());
      std::copy(f.offRange.begin(), f.offRange.end(), s.offRange.begin());
      std::copy(f.shades.begin(), f.shades.end(), s.vertShade.begin());
      s.visibleCount = f.count;
      const double at = seconds();
      target.drawVisibleFaces(s, viewer.render);
      const double next = seconds();
      t[draw] += next - at;
      target.show(machine);
      t[show] += seconds() - next;
    }
    // Whole passes as the main loop makes them, from an empty list.
    s.visibleCount = 0;
    const double at = seconds();
    // These passes go by the viewer's own state, not the recorded frames, so their figure need not
    // equal the sum of the stages above.
    for (int k = 0; k < frameCount; ++k) viewer.runPass();
    t[pass] = seconds() - at;
    // Each stage keeps its own least, perhaps from different rounds. A total of 0.0064 s over 32
    // frames gives 0.0002 s, printed as 200.00.
    for (int k = 0; k < stages; ++k) least[k] = std::min(least[k], t[k] / frameCount);
  }
  // The face count is the first frame's; other frames may show more or fewer.
  std::printf("%s on %s, %d visible faces of %.0f, least of %d rounds of %d frames (us a frame):\n", program.c_str(),
              object.c_str(), frames.front().count, static_cast<double>(s.nPolys), rounds, frameCount);
  for (int k = 0; k < stages; ++k) std::printf("  %-17s %8.2f\n", stageNames[k], least[k] * 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = "shadeview", object = "teapot.plg";
  int rounds = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Every option needs a value after it; a repeated option takes the last one given.
    if (i + 1 >= argc || (option != "--program" && option != "--object" && option != "--rounds")) {
      std::fputs(usage, stderr);
      return 2;
    }
    const std::string_view value = argv[++i];
    if (option == "--program") program = value;
    if (option == "--object") object = value;
    if (option == "--rounds") {
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rounds);
      // The whole text must be a number: "300x" stops at the x and is refused, as are 0, negatives
      // and values too large for an int. With no round at all the least times would stay at 1e30.
      if (error != std::errc{} || end != value.data() + value.size() || rounds < 1) {
        std::fputs(usage, stderr);
        return 2;
      }
    }
  }
  if (program != "shadeview" && program != "smoothview") {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    return run(program, object, rounds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stage_times: %s\n", error.what());
    return 1;
  }
}
