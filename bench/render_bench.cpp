// Timings of the tuned pass: whole turning passes and the drawing alone at four mesh sizes, the
// thin wide object, and the stages the tuning touched, each program on the headless display.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "render/face_source.h"
#include "render/lane_kernels.h"
#include "render/shading.h"
#include "render/transform.h"
#include "targets/frame_image.h"
#include "targets/sample_grid.h"
#include "tools/teapot/teapot_tessellation.h"

namespace {

namespace fs = std::filesystem;

// Objects written once per run into a scratch folder, removed at the end: teapots at 4 (the
// shipped one), 8, 16 and 22 steps a patch side, and the thin object whose faces reach tens of
// thousands of columns past both sides of the screen.
class ObjectFolder {
 public:
  ObjectFolder() : folder_(fs::temp_directory_path() / ("render_bench-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_);
  }
  ~ObjectFolder() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string file(const std::string& name) {
    if (auto found = made_.find(name); found != made_.end()) return found->second;
    const fs::path path = folder_ / (name + ".plg");
    std::ofstream out(path, std::ios::binary);
    if (name == "wide") {
      out << "wide 4 32767\n-2170 0 0\n1 0 0\n-2170 0 1\n1 0 1\n";
      for (int f = 0; f < 32767; ++f) out << (f % 2 == 0 ? "1 3 0 1 2\n" : "1 3 2 1 0\n");
    } else {
      const sv::TeapotPatches patches = sv::readTeapotPatches(VIEWER_SOURCE_DIR "/tools/data/teapot-patches.txt");
      out << sv::formatPlg(sv::tessellateTeapot(patches, std::stoi(name.substr(6))), "teapot");
    }
    return made_[name] = path.string();
  }

 private:
  fs::path folder_;
  std::map<std::string, std::string> made_;
} objects;

std::string objectFile(const std::string& name) { return objects.file(name); }

// A program started up on its graphics screen, turning as `capture --keys ' ,q,w'` does.
struct Running {
  Running(const char* program, const std::string& object, float speedX = 2, float speedY = 2)
      : variant(sv::makeVariant(program)) {
    variant.settings.objectFileName = objectFile(object);
    viewer = std::make_unique<sv::Viewer>(machine, *variant.target, variant.settings);
    viewer->startUp();
    viewer->startGraphics();
    viewer->speedX = speedX;
    viewer->speedY = speedY;
  }

  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant;
  std::unique_ptr<sv::Viewer> viewer;
};

const char* programName(int index) { return index == 0 ? "shadeview" : "smoothview"; }
std::string teapot(int steps) { return "teapot" + std::to_string(steps); }

void BM_Pass(benchmark::State& state) {
  Running run(programName(static_cast<int>(state.range(0))), teapot(static_cast<int>(state.range(1))));
  for (auto _ : state) run.viewer->runPass();
  state.counters["faces"] = run.viewer->store.nPolys;
}

// The kernels at each lane width (4, 8, 16; 0 is the plain twin), on the teapot at the steps given;
// a width the processor lacks is skipped.
struct AtWidth {
  explicit AtWidth(benchmark::State& state, int arg = 1) : width(static_cast<int>(state.range(arg))) {
    if (width != 0 && !sv::lanes::widthUsable(width)) state.SkipWithError("no such lanes on this processor");
    sv::lanes::forceWidth(width);
  }
  ~AtWidth() { sv::lanes::forceWidth(0); }
  int width;
};

// The drawing alone, of the frames of a turning run: each iteration prepares the next frame's
// shapes and draw list untimed (a single frame drawn again and again would let the branch
// predictor learn it). The plain twin draws the same frames.
template <bool plain>
void drawTurning(benchmark::State& state) {
  Running run(programName(static_cast<int>(state.range(0))), teapot(static_cast<int>(state.range(1))));
  sv::Viewer& viewer = *run.viewer;
  const auto drawPlain = [&](auto& target) {
    for (int i = viewer.store.visibleCount; i >= 1; --i) {
      sv::drawGouraudTrianglePlain(viewer.store, viewer.render, target, viewer.store.drawList[i]);
    }
  };
  for (auto _ : state) {
    state.PauseTiming();
    viewer.advanceAngles();
    viewer.store.visibleCount = 0;
    viewer.listVisibleFaces();
    state.ResumeTiming();
    if constexpr (plain) {
      if (auto* image = dynamic_cast<sv::FrameImage*>(run.variant.target.get())) drawPlain(*image);
      if (auto* grid = dynamic_cast<sv::SampleGrid*>(run.variant.target.get())) drawPlain(*grid);
    } else {
      run.variant.target->drawVisibleFaces(viewer.store, viewer.render);
    }
  }
}

void BM_Draw(benchmark::State& state) { drawTurning<false>(state); }
// The drawing at each lane width (the face batch's kernel and all), beside BM_DrawPlain.
void BM_DrawAtWidth(benchmark::State& state) {
  const AtWidth lanes(state, 2);
  drawTurning<false>(state);
}
void BM_DrawPlain(benchmark::State& state) { drawTurning<true>(state); }

// The wide object at rest at zoom 1, where its columns reach -32405 and 32725.
void BM_WidePass(benchmark::State& state) {
  Running run(programName(static_cast<int>(state.range(0))), "wide", 0, 0);
  for (auto _ : state) run.viewer->runPass();
}

void BM_Transform(benchmark::State& state) {
  Running run("shadeview", teapot(static_cast<int>(state.range(0))));
  run.viewer->listVisibleFaces();
  const AtWidth lanes(state);
  for (auto _ : state) {
    if (lanes.width == 0) {
      sv::transformVerticesPlain(run.viewer->store, run.viewer->render, 160, 100);
    } else {
      sv::transformVertices(run.viewer->store, run.viewer->render, 160, 100);
    }
  }
}

void BM_ShadeFaces(benchmark::State& state) {
  Running run("shadeview", teapot(static_cast<int>(state.range(0))));
  run.viewer->listVisibleFaces();
  const AtWidth lanes(state);
  for (auto _ : state) {
    run.viewer->store.visibleCount = 0;
    if (lanes.width == 0) {
      sv::shadeFacesPlain(run.viewer->store, run.viewer->render, 63);
    } else {
      sv::shadeFaces(run.viewer->store, run.viewer->render, 63);
    }
  }
}

void BM_AverageVertexShades(benchmark::State& state) {
  Running run("shadeview", teapot(static_cast<int>(state.range(0))));
  run.viewer->listVisibleFaces();
  const AtWidth lanes(state);
  const sv::VertexShadeOrder& order = run.viewer->shadeOrder;
  for (auto _ : state) {
    if (lanes.width == 0) {
      sv::averageVertexShadesPlain(run.viewer->store);
    } else {
      sv::averageVertexShades(run.viewer->store, order, 0, order.positions() - 1);
    }
  }
}

// The frame put on the screen and its target made ready for the next, after a turning frame's
// drawing (untimed).
void BM_Show(benchmark::State& state) {
  Running run(programName(static_cast<int>(state.range(0))), "teapot4");
  sv::Viewer& viewer = *run.viewer;
  for (auto _ : state) {
    state.PauseTiming();
    viewer.advanceAngles();
    viewer.store.visibleCount = 0;
    viewer.listVisibleFaces();
    run.variant.target->drawVisibleFaces(viewer.store, viewer.render);
    state.ResumeTiming();
    run.variant.target->show(run.machine);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int program : {0, 1})
    for (int steps : {4, 8, 16, 22}) b->Args({program, steps});
}

void drawWidths(benchmark::internal::Benchmark* b) {
  for (int program : {0, 1})
    for (int steps : {4, 16})
      for (int lanes : {4, 8, 16}) b->Args({program, steps, lanes});
}

// The shipped teapot and the one of 16 steps, plain and at every width.
void widths(benchmark::internal::Benchmark* b) {
  for (int steps : {4, 16})
    for (int lanes : {0, 4, 8, 16}) b->Args({steps, lanes});
}

}  // namespace

BENCHMARK(BM_Pass)->Apply(sizes)->ArgNames({"program", "steps"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->Apply(sizes)->ArgNames({"program", "steps"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawAtWidth)->Apply(drawWidths)->ArgNames({"program", "steps", "lanes"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPlain)->Apply(sizes)->ArgNames({"program", "steps"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidePass)->Arg(0)->Arg(1)->ArgName("program")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transform)->Apply(widths)->ArgNames({"steps", "lanes"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeFaces)->Apply(widths)->ArgNames({"steps", "lanes"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageVertexShades)->Apply(widths)->ArgNames({"steps", "lanes"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Show)->Arg(0)->Arg(1)->ArgName("program")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
