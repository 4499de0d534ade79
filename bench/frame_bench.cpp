// Timings of what users wait for: start-up, one whole frame, and each stage of a frame,
// on the shipped teapot, headless.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver/viewer.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "render/depth_sort.h"
#include "render/rotation.h"
#include "render/shading.h"
#include "render/transform.h"

namespace {

const char* const teapot = VIEWER_SOURCE_DIR "/teapot.plg";

// A program started up and on its graphics screen, turning about two axes.
struct Running {
  explicit Running(const char* program) : variant(sv::makeVariant(program)) {
    variant.settings.objectFileName = teapot;
    viewer = std::make_unique<sv::Viewer>(machine, *variant.target, variant.settings);
    viewer->startUp();
    viewer->startGraphics();
    viewer->speedX = 2;
    viewer->speedY = 4;
  }
  // Rotation, transform, shading and sorting of the next angles: the state a stage starts from.
  void prepareFrame() {
    viewer->advanceAngles();
    viewer->store.visibleCount = 0;
    viewer->listVisibleFaces();
  }

  sv::HeadlessDisplay display;
  sv::VirtualClock clock{36000, 0.02};
  sv::Machine machine{display, clock};
  sv::ProgramVariant variant;
  std::unique_ptr<sv::Viewer> viewer;
};

void startUp(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    sv::HeadlessDisplay display;
    sv::VirtualClock clock(36000, 0.02);
    sv::Machine machine(display, clock);
    sv::ProgramVariant variant = sv::makeVariant(program);
    variant.settings.objectFileName = teapot;
    sv::Viewer viewer(machine, *variant.target, variant.settings);
    viewer.startUp();
    benchmark::DoNotOptimize(viewer.store.vertFaces.data());
  }
}

void wholeFrame(benchmark::State& state, const char* program) {
  Running run(program);
  for (auto _ : state) run.viewer->runPass();
  state.SetItemsProcessed(state.iterations());
}

void BM_RotationMatrix(benchmark::State& state) {
  Running run("shadeview");
  float angle = 0;
  for (auto _ : state) {
    sv::buildRotationMatrix(run.viewer->render, angle, 2 * angle, 0);
    angle = angle >= 179 ? 0 : angle + 1;
  }
}

void BM_TransformVertices(benchmark::State& state) {
  Running run("shadeview");
  run.prepareFrame();
  for (auto _ : state) sv::transformVertices(run.viewer->store, run.viewer->render, 160, 100);
}

void BM_ShadeFaces(benchmark::State& state) {
  Running run("shadeview");
  run.prepareFrame();
  for (auto _ : state) {
    run.viewer->store.visibleCount = 0;
    sv::shadeFaces(run.viewer->store, run.viewer->render, 63);
  }
}

void BM_AverageVertexShades(benchmark::State& state) {
  Running run("shadeview");
  run.prepareFrame();
  for (auto _ : state) sv::averageVertexShades(run.viewer->store);
}

void BM_SortFaces(benchmark::State& state) {
  Running run("shadeview");
  run.prepareFrame();
  sv::MeshStore& s = run.viewer->store;
  std::vector<float> keys(s.depthKey);
  std::vector<std::int16_t> faces(s.drawList);
  // Unsorted, as every frame hands it over.
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(keys.begin(), keys.end(), s.depthKey.begin());
    std::copy(faces.begin(), faces.end(), s.drawList.begin());
    state.ResumeTiming();
    sv::sortFaces(s, 1, s.visibleCount);
  }
}

void BM_DrawVisibleFaces(benchmark::State& state, const char* program) {
  Running run(program);
  run.prepareFrame();
  sv::RenderTarget& target = *run.variant.target;
  for (auto _ : state) target.drawVisibleFaces(run.viewer->store, run.viewer->render);
}

void BM_ShowFrame(benchmark::State& state, const char* program) {
  Running run(program);
  run.prepareFrame();
  for (auto _ : state) run.variant.target->show(run.machine);
}

void BM_UpdateFrameRate(benchmark::State& state) {
  Running run("shadeview");
  for (auto _ : state) run.viewer->frameRate.update(run.machine);
}

}  // namespace

BENCHMARK_CAPTURE(startUp, StartUp_shadeview, "shadeview")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(wholeFrame, Frame_shadeview, "shadeview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(wholeFrame, Frame_smoothview, "smoothview")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotationMatrix);
BENCHMARK(BM_TransformVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeFaces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageVertexShades)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortFaces)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawVisibleFaces, shadeview, "shadeview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawVisibleFaces, smoothview, "smoothview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowFrame, shadeview, "shadeview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowFrame, smoothview, "smoothview")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFrameRate)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
