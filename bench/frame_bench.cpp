// Timings of what users wait for: start-up, one whole pass and each stage of a pass, headless, at
// four mesh sizes, beside the plain renderer doing the same job and the memory floor of a frame.
// Every run turns about x and y by 2 degrees a pass, as `capture --keys ' ,q,w'` does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "bench/bench_objects.h"
#include "bench/plain_renderer.h"
#include "driver/viewer.h"
#include "mesh/vertex_faces.h"
#include "platform/display/headless.h"
#include "programs/variants.h"
#include "render/depth_sort.h"
#include "render/rotation.h"
#include "render/shading.h"
#include "render/transform.h"
#include "targets/frame_image.h"

namespace {

constexpr float turnStep = 2;

// A program started up on an object and on its graphics screen, turning about two axes.
struct Running {
  Running(const char* program, const std::string& object) : variant(sv::makeVariant(program)) {
    variant.settings.objectFileName = object;
    viewer = std::make_unique<sv::Viewer>(machine, *variant.target, variant.settings);
    viewer->startUp();
    viewer->startGraphics();
    viewer->speedX = turnStep;
    viewer->speedY = turnStep;
  }
  // The first stages of the next pass, up to the face list as shading leaves it (unsorted).
  void shadeNextFrame() {
    viewer->advanceAngles();
    viewer->store.visibleCount = 0;
    sv::buildRotationMatrix(viewer->render, viewer->angleX, viewer->angleY, viewer->angleZ);
    sv::transformVertices(viewer->store, viewer->render, viewer->centreX, viewer->centreY);
    sv::shadeFaces(viewer->store, viewer->render, viewer->maxShade);
    sv::averageVertexShades(viewer->store, viewer->shadeOrder, 0, viewer->shadeOrder.positions() - 1);
  }
  // Everything before drawing: the state the drawing stage starts from.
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

// One running program per program and object, started once for all the benchmarks that use it,
// handed out between passes (with an empty face list), as the main loop leaves it.
Running& running(const char* program, int faces) {
  static std::map<std::pair<std::string, int>, std::unique_ptr<Running>> started;
  auto& slot = started[{program, faces}];
  if (!slot) slot = std::make_unique<Running>(program, bench::benchObject(faces).path);
  slot->viewer->store.visibleCount = 0;
  return *slot;
}

void applyObjectSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("faces");
  for (const bench::BenchObject& object : bench::benchObjects()) b->Arg(object.faces);
}

// The yardstick: a whole frame of the plain renderer on the same prepared mesh.
void BM_Baseline(benchmark::State& state) {
  plain::Renderer renderer(bench::plainMesh(running("shadeview", static_cast<int>(state.range(0))).viewer->store));
  float angleX = 0, angleY = 0;
  for (auto _ : state) {
    angleX = angleX + turnStep >= 360 ? 0 : angleX + turnStep;
    angleY = angleY + turnStep >= 360 ? 0 : angleY + turnStep;
    renderer.renderFrame(angleX, angleY, 0);
    benchmark::DoNotOptimize(renderer.screen().data());
  }
  state.counters["visible"] = renderer.visibleFaces();
}

// A whole pass as the main loop makes it: render, present, clear, frame-rate print, key poll. The
// CPU time is the whole process's: a worker's share (and its spinning while it waits) counts.
void BM_Pass(benchmark::State& state, const char* program) {
  Running& run = running(program, static_cast<int>(state.range(0)));
  for (auto _ : state) run.viewer->runPass();
}

// From the banner to the "Press a key" wait, as a run of the program goes through it.
void BM_StartUp(benchmark::State& state, const char* program) {
  const std::string& object = bench::benchObject(static_cast<int>(state.range(0))).path;
  for (auto _ : state) {
    sv::HeadlessDisplay display;
    sv::VirtualClock clock(36000, 0.02);
    sv::Machine machine(display, clock);
    sv::ProgramVariant variant = sv::makeVariant(program);
    variant.settings.objectFileName = object;
    sv::Viewer viewer(machine, *variant.target, variant.settings);
    viewer.startUp();
    benchmark::DoNotOptimize(viewer.store.vertFaces.data());
  }
}

// The start-up stage whose cost grew with the square of the mesh, and its plain twin, on the
// prepared store of a started program (the table is made again over the one it holds).
void vertexFaces(benchmark::State& state, void (*construction)(sv::Machine&, sv::MeshStore&)) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  for (auto _ : state) construction(run.machine, run.viewer->store);
  run.machine.clearScreen();
}

// What no pass can go below: clearing the 64 004-byte frame image and copying it to the screen.
void BM_MemoryFloor(benchmark::State& state) {
  std::vector<std::uint16_t> image(sv::frameImageWords, 0), screen(sv::frameImageWords, 0);
  const std::size_t bytes = image.size() * sizeof(std::uint16_t);
  for (auto _ : state) {
    std::memcpy(screen.data(), image.data(), bytes);
    std::memset(image.data(), 0, bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * bytes));
}

void BM_RotationMatrix(benchmark::State& state) {
  Running& run = running("shadeview", bench::benchObjects().front().faces);
  float angle = 0;
  for (auto _ : state) {
    sv::buildRotationMatrix(run.viewer->render, angle, 2 * angle, 0);
    angle = angle >= 179 ? 0 : angle + 1;
  }
}

void BM_TransformVertices(benchmark::State& state) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  run.prepareFrame();
  for (auto _ : state) sv::transformVertices(run.viewer->store, run.viewer->render, 160, 100);
}

void BM_ShadeFaces(benchmark::State& state) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  run.prepareFrame();
  for (auto _ : state) {
    run.viewer->store.visibleCount = 0;
    sv::shadeFaces(run.viewer->store, run.viewer->render, 63);
  }
}

// The vertices grouped by face count, as a pass works them out, and one by one.
void BM_AverageVertexShades(benchmark::State& state) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  run.prepareFrame();
  const sv::VertexShadeOrder& order = run.viewer->shadeOrder;
  for (auto _ : state) sv::averageVertexShades(run.viewer->store, order, 0, order.positions() - 1);
}

void BM_AverageVertexShadesOneByOne(benchmark::State& state) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  run.prepareFrame();
  for (auto _ : state) sv::averageVertexShadesPlain(run.viewer->store);
}

// The sort of the list as shading hands it over, in face order, taken from several turning
// frames in turn; only the sort is timed, not the copy that restores its input.
template <class Sort>
void sortStage(benchmark::State& state, Sort sort) {
  Running& run = running("shadeview", static_cast<int>(state.range(0)));
  sv::MeshStore& s = run.viewer->store;
  struct Frame {
    std::vector<float> keys;
    std::vector<std::int16_t> faces;
    int count;
  };
  std::vector<Frame> frames;
  for (int k = 0; k < 16; ++k) {
    for (int skip = 0; skip < 7; ++skip) run.viewer->advanceAngles();
    run.shadeNextFrame();
    frames.push_back({s.depthKey, s.drawList, s.visibleCount});
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const Frame& frame = frames[next++ % frames.size()];
    std::copy(frame.keys.begin(), frame.keys.end(), s.depthKey.begin());
    std::copy(frame.faces.begin(), frame.faces.end(), s.drawList.begin());
    const auto start = std::chrono::steady_clock::now();
    sort(s, frame.count);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_SortFaces(benchmark::State& state) {
  sv::DepthSortScratch scratch;
  scratch.reserve(static_cast<int>(state.range(0)) + 1);
  sortStage(state, [&scratch](sv::MeshStore& s, int count) { sv::sortFaces(s, 1, count, scratch); });
}

// The plain twin, the written quicksort alone.
void BM_QuickSortFaces(benchmark::State& state) {
  sortStage(state, [](sv::MeshStore& s, int count) { sv::sortFacesPlain(s, 1, count); });
}

// The drawing of several turning frames in turn (one frame drawn again and again would let the
// branch predictors learn it); only the drawing is timed, not the copy that brings the frame back.
void BM_DrawVisibleFaces(benchmark::State& state, const char* program) {
  Running& run = running(program, static_cast<int>(state.range(0)));
  sv::MeshStore& s = run.viewer->store;
  struct Frame {
    std::vector<std::int16_t> columns, rows, faces;
    std::vector<std::uint8_t> off;
    std::vector<float> shades;
    std::int16_t count;
  };
  std::vector<Frame> frames;
  for (int k = 0; k < 16; ++k) {
    for (int skip = 0; skip < 7; ++skip) run.viewer->advanceAngles();
    run.prepareFrame();
    frames.push_back({s.screenX, s.screenY, s.drawList, s.offRange, s.vertShade, s.visibleCount});
  }
  sv::RenderTarget& target = *run.variant.target;
  std::size_t next = 0;
  for (auto _ : state) {
    const Frame& frame = frames[next++ % frames.size()];
    std::copy(frame.columns.begin(), frame.columns.end(), s.screenX.begin());
    std::copy(frame.rows.begin(), frame.rows.end(), s.screenY.begin());
    std::copy(frame.faces.begin(), frame.faces.end(), s.drawList.begin());
    std::copy(frame.off.begin(), frame.off.end(), s.offRange.begin());
    std::copy(frame.shades.begin(), frame.shades.end(), s.vertShade.begin());
    s.visibleCount = frame.count;
    const auto start = std::chrono::steady_clock::now();
    target.drawVisibleFaces(s, run.viewer->render);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  s.visibleCount = 0;
}

void BM_ShowFrame(benchmark::State& state, const char* program) {
  Running& run = running(program, bench::benchObjects().front().faces);
  run.prepareFrame();
  for (auto _ : state) run.variant.target->show(run.machine);
}

// The same on turning frames as a pass draws them, over the screen the last one and the frame-rate
// text left: only show is timed.
void BM_ShowDrawnFrame(benchmark::State& state, const char* program) {
  Running& run = running(program, bench::benchObjects().front().faces);
  sv::RenderTarget& target = *run.variant.target;
  for (auto _ : state) {
    run.prepareFrame();
    target.drawVisibleFaces(run.viewer->store, run.viewer->render);
    run.viewer->store.visibleCount = 0;
    const auto start = std::chrono::steady_clock::now();
    target.show(run.machine);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    run.viewer->frameRate.update(run.machine);
  }
}

void BM_UpdateFrameRate(benchmark::State& state) {
  Running& run = running("shadeview", bench::benchObjects().front().faces);
  for (auto _ : state) run.viewer->frameRate.update(run.machine);
}

}  // namespace

BENCHMARK(BM_Baseline)->Apply(applyObjectSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, shadeview, "shadeview")
    ->Apply(applyObjectSizes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Pass, smoothview, "smoothview")
    ->Apply(applyObjectSizes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StartUp, shadeview, "shadeview")->Apply(applyObjectSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartUp, smoothview, "smoothview")->Apply(applyObjectSizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vertexFaces, BM_BuildVertexFaces, sv::buildVertexFaces)
    ->Apply(applyObjectSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vertexFaces, BM_ScanVertexFaces, sv::scanVertexFaces)
    ->Apply(applyObjectSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RotationMatrix);
BENCHMARK(BM_TransformVertices)->Apply(applyObjectSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeFaces)->Apply(applyObjectSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageVertexShades)->Apply(applyObjectSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AverageVertexShadesOneByOne)->Apply(applyObjectSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortFaces)->Apply(applyObjectSizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSortFaces)->Apply(applyObjectSizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawVisibleFaces, shadeview, "shadeview")
    ->Apply(applyObjectSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrawVisibleFaces, smoothview, "smoothview")
    ->Apply(applyObjectSizes)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowFrame, shadeview, "shadeview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowFrame, smoothview, "smoothview")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowDrawnFrame, shadeview, "shadeview")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShowDrawnFrame, smoothview, "smoothview")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateFrameRate)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
