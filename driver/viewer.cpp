// Start-up, main loop and keyboard commands.
#include "driver/viewer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "driver/grey_palette.h"
#include "mesh/mesh_preparation.h"
#include "mesh/object_reader.h"
#include "mesh/vertex_faces.h"
#include "platform/keys.h"
#include "render/depth_sort.h"
#include "render/face_source.h"
#include "render/rotation.h"
#include "render/shading.h"
#include "render/transform.h"

namespace sv {

Viewer::Viewer(Machine& machine, RenderTarget& target, ProgramSettings program)
    : machine_(machine), target_(target), program_(std::move(program)) {}

void Viewer::showBanner() {
  machine_.setTextMode();
  machine_.clearScreen();
  for (const char* line : {
           "Real Lightsourced Gouraud Shading with backface culling",
           "",
           "shadeview and smoothview: one shaded object, turning in real time",
           "written by the shadeview developers",
           "free software: copy, change and share it",
           "",
           "Keys:",
           "q,a  x-rotate",
           "w,s  y-rotate",
           "e,d  z-rotate",
           "x    stop rotation",
           "+,-  zoom",
           "",
       }) {
    machine_.printLine(line);
  }
}

void Viewer::startUp() {
  if (program_.prepareObject) program_.prepareObject(machine_);
  showBanner();
  target_.create();
  setSettings();
  machine_.printText("Loading object...              ");
  store.objectFileName = program_.objectFileName;
  readObjectHeader(machine_, store, store.objectFileName);
  reportObject(machine_, store);
  allocateMeshStore(store, store.nPoints, store.nPolys);
  readObjectBody(machine_, store, store.objectFileName);
  centreAndNormalise(machine_, store);
  buildVertexFaces(machine_, store);
  buildVertexShadeOrder(store, shadeOrder);
  computeFaceNormals(machine_, store);
  startX_ = store.vertX;
  startY_ = store.vertY;
  startZ_ = store.vertZ;
  buildSineTable(machine_, render);
  target_.prepare();
  allocateDrawList(store);
  depthSort.reserve(store.polyBound + 1);
  frameRate.start(machine_);
  allocateRasterTables(render);
  startThreads();
  machine_.printLine("Loading Done!");
  machine_.printLine("");
  machine_.printLine("Press a key");
  waitForKey();
}

void Viewer::setSettings() {
  zoom = 1.0f;
  centreX = 160.0f;
  centreY = 100.0f;
  rotStep = 2.0f;
  maxShade = 63.0f;
}

void Viewer::waitForKey() {
  while (machine_.readKey().empty()) {
  }
}

void Viewer::startGraphics() {
  machine_.setGraphicsMode();
  setGreyPalette(machine_, maxShade);
  machine_.setTextColour(63);
}

void Viewer::run() {
  startUp();
  startGraphics();
  for (;;) runPass();
}

void Viewer::listVisibleFaces() { listFaces(angleX, angleY, angleZ); }

void Viewer::listFaces(float ax, float ay, float az) {
  buildRotationMatrix(render, ax, ay, az);
  if (threadedList()) {
    listInParts();
  } else {
    transformVertices(store, render, centreX, centreY);
    shadeFaces(store, render, maxShade);
    averageVertexShades(store, shadeOrder, 0, shadeOrder.positions() - 1);
  }
  sortFaces(store, 1, store.visibleCount, depthSort);
}

void Viewer::runPass() {
  if (listsAhead_) {
    runPassAhead();
    return;
  }
  listVisibleFaces();
  if (threadedDraw()) {
    drawInBands();
  } else {
    target_.drawVisibleFaces(store, render);
  }
  store.visibleCount = 0;
  target_.show(machine_);
  frameRate.update(machine_);
  handleKey();
  advanceAngles();
}

namespace {

float advancedAngle(float angle, float speed) {
  angle = angle + speed;
  const auto whole = static_cast<std::int32_t>(std::lrint(angle));
  angle = static_cast<float>(whole % 360);
  if (angle < 0) angle = angle + 360;
  return angle;
}

// The worker's part of a pass ended before what it works on goes, however the pass ends.
struct FinishOnExit {
  WorkerPool& pool;
  ~FinishOnExit() { pool.finish(); }
};

}  // namespace

Viewer::ListInputs Viewer::inputsOf(float ax, float ay, float az, float cx, float cy, float shade, int changes) {
  const auto bits = [](float v) {
    std::uint32_t word;
    std::memcpy(&word, &v, sizeof word);
    return word;
  };
  return {bits(ax), bits(ay), bits(az), bits(cx), bits(cy), bits(shade), changes};
}

// The same pass, with the next frames worked out on workers meanwhile, for the states this pass
// leaves when no key changes anything: the next frame's faces taken as the drawing takes them, the
// frame after's listed. A frame that finds another state than the one foreseen lists its own, and
// whatever was worked out ahead goes. So each frame is drawn from the list of its own state,
// whatever the threads.
void Viewer::runPassAhead() {
  const ListInputs now = inputsOf(angleX, angleY, angleZ, centreX, centreY, maxShade, objectChanges_);
  if (current_ < 0 || !frames_[current_].takenDone || !(frames_[current_].inputs == now)) {
    for (FrameList& frame : frames_) frame.listed = frame.takenDone = false;
    current_ = 0;
    next_ = -1;
    listInto(frames_[0], now, angleX, angleY, angleZ);
    takeFaces(frames_[0]);
  }
  const float x1 = advancedAngle(angleX, speedX), y1 = advancedAngle(angleY, speedY);
  const float z1 = advancedAngle(angleZ, speedZ);
  const float x2 = advancedAngle(x1, speedX), y2 = advancedAngle(y1, speedY), z2 = advancedAngle(z1, speedZ);
  const ListInputs inputs1 = inputsOf(x1, y1, z1, centreX, centreY, maxShade, objectChanges_);
  const ListInputs inputs2 = inputsOf(x2, y2, z2, centreX, centreY, maxShade, objectChanges_);
  const bool nextListed = next_ >= 0 && frames_[next_].listed && frames_[next_].inputs == inputs1;
  if (!nextListed) next_ = (current_ + 1) % 3;
  const int after = 3 - current_ - next_;
  FrameList& nextFrame = frames_[next_];
  FrameList& afterFrame = frames_[after];
  nextFrame.takenDone = false;
  afterFrame.listed = afterFrame.takenDone = false;
  // The store is worked in by one task at a time: where the next frame is not listed yet, one task
  // lists it and the frame after in turn.
  auto ahead = [&](int task) {
    if (task == 0) {
      if (!nextListed) listInto(nextFrame, inputs1, x1, y1, z1);
      takeFaces(nextFrame);
      if (!nextListed) listInto(afterFrame, inputs2, x2, y2, z2);
    } else if (nextListed) {
      listInto(afterFrame, inputs2, x2, y2, z2);
    }
  };
  {
    FinishOnExit finish{*pool_};
    pool_->start(2, ahead);
    const FrameList& frame = frames_[current_];
    target_.drawTakenFaces(frame.list, render, frame.taken.data(), frame.takenCount);
    target_.show(machine_);
    frameRate.update(machine_);
  }
  // Only now may a key change what a list reads. The store is left as a pass leaves it, its list
  // emptied; the next frames' are in their sets.
  store.visibleCount = 0;
  current_ = next_;
  next_ = after;
  handleKey();
  advanceAngles();
}

// The faces listed for the inputs given, into a set: what the drawing reads of the list.
void Viewer::listInto(FrameList& frame, const ListInputs& inputs, float ax, float ay, float az) {
  store.visibleCount = 0;
  listFaces(ax, ay, az);
  MeshStore& to = frame.list;
  const auto vertices = store.screenX.size();
  std::copy_n(store.screenX.begin(), vertices, to.screenX.begin());
  std::copy_n(store.screenY.begin(), vertices, to.screenY.begin());
  std::copy_n(store.offRange.begin(), vertices, to.offRange.begin());
  std::copy_n(store.vertShade.begin(), vertices, to.vertShade.begin());
  std::copy_n(store.drawList.begin(), static_cast<std::size_t>(store.visibleCount) + 1, to.drawList.begin());
  to.visibleCount = store.visibleCount;
  frame.inputs = inputs;
  frame.listed = true;
}

void Viewer::takeFaces(FrameList& frame) {
  frame.takenCount = takeVisibleFaces(frame.list, frame.taken.data());
  frame.takenDone = true;
}

// Threads depart from the single thread a pass was written for; from this size each of them works
// a part of the vertices, the faces, the draw list or the rows, every part the same whatever the
// thread, so no output depends on how many there are. Below it, handing the parts of one step over
// costs more than it saves, and the workers work ahead instead (runPassAhead).
namespace {

constexpr int threadedFrom = 6000;          // faces
constexpr int threadedVerticesFrom = 3000;  // and vertices (bands share out rows by vertices)
constexpr int partsPerThread = 2;           // parts of the vertices, faces and draw list
constexpr int mostThreads = 64;
constexpr int mostBands = mostThreads;  // bands of rows, one a thread

// Part p of n of the positions first..last.
std::pair<int, int> part(int p, int n, int first, int last) {
  const long long size = last - first + 1;
  return {first + static_cast<int>(size * p / n), first + static_cast<int>(size * (p + 1) / n) - 1};
}

}  // namespace

void Viewer::startThreads() {
  if (program_.threads <= 1) return;
  if (store.nPolys < threadedFrom || store.nPoints < threadedVerticesFrom) {
    // Too small to pay for handing the parts of a step over: two workers work ahead instead.
    pool_ = std::make_unique<WorkerPool>(std::min(program_.threads, 3));
    if (pool_->threads() <= 1) {
      pool_.reset();
      return;
    }
    listsAhead_ = true;
    // Each set holds only what the drawing reads: the corners, and room for the frame's values.
    for (FrameList& frame : frames_) {
      MeshStore& list = frame.list;
      list.nPoints = store.nPoints, list.nPolys = store.nPolys;
      list.pointBound = store.pointBound, list.polyBound = store.polyBound;
      list.polyVert = store.polyVert;
      for (auto* values : {&list.screenX, &list.screenY}) values->assign(store.screenX.size(), 0);
      list.offRange.assign(store.offRange.size(), 0);
      list.vertShade.assign(store.vertShade.size(), 0.0f);
      list.drawList.assign(store.drawList.size(), 0);
      frame.taken.assign(static_cast<std::size_t>(store.polyBound) + 1, DrawnFace{});
    }
    return;
  }
  pool_ = std::make_unique<WorkerPool>(std::min(program_.threads, mostThreads));
  if (pool_->threads() <= 1) {
    pool_.reset();
    return;
  }
  const auto faces = static_cast<std::size_t>(store.polyBound) + 1;
  const auto parts = static_cast<std::size_t>(pool_->threads() * partsPerThread);
  const auto bands = static_cast<std::size_t>(pool_->threads());
  seenInPart_.assign(faces, 0);
  partSeen_.assign(parts, 0);
  partFrom_.assign(parts, 0);
  rowVertices_.assign(parts * spanRows, 0);
  bandFirst_.assign(bands, 0);
  bandLast_.assign(bands, 0);
  bandOfRow_.assign(spanRows, 0);
  binned_.assign(bands * faces, 0);
  binCount_.assign(parts * bands, 0);
  bandRender_.resize(bands);
  for (RenderState& band : bandRender_) allocateRasterTables(band);
}

bool Viewer::threadedList() const {
  return pool_ && store.nPolys >= threadedFrom && store.nPoints >= threadedVerticesFrom;
}
bool Viewer::threadedDraw() const { return threadedList(); }

void Viewer::listInParts() {
  const int points = static_cast<int>(store.nPoints), faces = static_cast<int>(store.nPolys);
  const int parts = static_cast<int>(partSeen_.size());
  // The transform (with the rows its drawable vertices reach) and the shading do not depend on
  // each other.
  auto transformAndShade = [&](int task) {
    if (task < parts) {
      const auto [first, last] = part(task, parts, 1, points);
      transformVertices(store, render, centreX, centreY, first, last);
      // How many drawable vertices fall on each row of the picture: the bands share them out.
      int rows[spanRows] = {};
      for (int v = first; v <= last; ++v) {
        const int row = store.screenY[v];
        if (!store.offRange[v] && row >= 0 && row < spanRows) ++rows[row];
      }
      std::copy_n(rows, spanRows, &rowVertices_[static_cast<std::size_t>(task) * spanRows]);
    } else {
      const int p = task - parts;
      const auto [first, last] = part(p, parts, 1, faces);
      partSeen_[p] = first <= last ? shadeFaceRange(store, render, maxShade, first, last, &seenInPart_[first]) : 0;
    }
  };
  pool_->run(2 * parts, transformAndShade);
  // The seen faces in face order, as one pass lists them; then their keys, and the vertex shades.
  int listed = store.visibleCount;
  for (int p = 0; p < parts; ++p) {
    partFrom_[p] = listed + 1;
    listed += partSeen_[p];
  }
  auto keysAndVertexShades = [&](int task) {
    if (task < parts) {
      const int from = partFrom_[task];
      const int first = part(task, parts, 1, faces).first;
      std::copy_n(&seenInPart_[first], partSeen_[task], &store.drawList[from]);
      keyListedFaces(store, from, from + partSeen_[task] - 1);
    } else {
      const auto [first, last] = part(task - parts, parts, 0, shadeOrder.positions() - 1);
      averageVertexShades(store, shadeOrder, first, last);
    }
  };
  pool_->run(2 * parts, keysAndVertexShades);
  store.visibleCount = static_cast<std::int16_t>(listed);
}

// The rows the drawable vertices reach are cut into bands; each part of the draw list (in drawing
// order) sorts its faces into the bands they reach, and each band then draws its faces part by
// part, so in painter's order, clipped to its rows.
void Viewer::drawInBands() {
  const int parts = static_cast<int>(partSeen_.size());
  // Bands of about as many vertices each, one for each thread, over the rows that hold any.
  int rows[spanRows] = {};
  int vertices = 0;
  for (int p = 0; p < parts; ++p) {
    for (int row = 0; row < spanRows; ++row) rows[row] += rowVertices_[static_cast<std::size_t>(p) * spanRows + row];
  }
  for (int row = 0; row < spanRows; ++row) vertices += rows[row];
  if (vertices == 0) return;
  int from = 0, to = spanRows - 1;
  while (rows[from] == 0) ++from;
  while (rows[to] == 0) --to;
  const int threads = pool_->threads();
  int bands = 1, seen = 0;
  bandFirst_[0] = from;
  for (int row = from; row <= to; ++row) {
    bandOfRow_[row] = static_cast<std::int16_t>(bands - 1);
    seen += rows[row];
    // The next band starts once this one holds its share.
    if (row < to && bands < threads &&
        static_cast<long long>(seen) * threads >= static_cast<long long>(vertices) * bands) {
      bandLast_[bands - 1] = row;
      bandFirst_[bands++] = row + 1;
    }
  }
  bandLast_[bands - 1] = to;

  const int listed = store.visibleCount;
  const auto faces = static_cast<std::size_t>(store.polyBound) + 1;
  // Part p holds the list's positions from listed - first down to listed - last.
  auto sortIntoBands = [&](int p) {
    // Counted on the task's own stack: parts side by side in one array would share cache lines.
    int counts[mostBands] = {};
    const auto [first, last] = part(p, parts, 0, listed - 1);
    for (int k = first; k <= last; ++k) {
      const int position = listed - k;
      const int face = store.drawList[position];
      const int r1 = store.screenY[store.corner(face, 1)], r2 = store.screenY[store.corner(face, 2)];
      const int r3 = store.screenY[store.corner(face, 3)];
      const int top = std::max(std::min(std::min(r1, r2), r3), from);
      const int bottom = std::min(std::max(std::max(r1, r2), r3), to);
      if (top > bottom) continue;
      for (int b = bandOfRow_[top]; b <= bandOfRow_[bottom]; ++b) {
        binned_[b * faces + first + counts[b]++] = static_cast<std::int16_t>(position);
      }
    }
    std::copy_n(counts, bands, &binCount_[static_cast<std::size_t>(p) * bands]);
  };
  pool_->run(parts, sortIntoBands);
  auto drawBand = [&](int b) {
    const int first = bandFirst_[b], last = bandLast_[b];
    for (int p = 0; p < parts; ++p) {
      const int start = part(p, parts, 0, listed - 1).first;
      target_.drawBand(store, bandRender_[b], {first, last}, &binned_[b * faces + start],
                       binCount_[static_cast<std::size_t>(p) * bands + b]);
    }
  };
  pool_->run(bands, drawBand);
}

void Viewer::handleKey() {
  std::string pressedKey = machine_.readKey();
  for (char& c : pressedKey) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (pressedKey.size() != 1) return;  // nothing waiting, or an extended key
  switch (pressedKey[0]) {
    case escapeKey: machine_.endProgram();
    case 'Q': speedX = speedX + rotStep; break;
    case 'A': speedX = speedX - rotStep; break;
    case 'W': speedY = speedY + rotStep; break;
    case 'S': speedY = speedY - rotStep; break;
    case 'E': speedZ = speedZ + rotStep; break;
    case 'D': speedZ = speedZ - rotStep; break;
    case '+': zoomObject(program_.zoomStep); break;
    case '-': zoomObject(-program_.zoomStep); break;
    case 'C': machine_.clearScreen(); break;
    case 'X': speedX = speedY = speedZ = 0; break;
    case 'R': returnToStart(); break;
    default: break;
  }
}

void Viewer::zoomObject(float step) {
  ++objectChanges_;
  const float newZoom = zoom + step;
  const double oldZoom = zoom;
  const float nPoints = store.nPoints;
  for (int i = 1; i <= nPoints; ++i) {
    store.vertX[i] = static_cast<float>(static_cast<double>(store.vertX[i]) * newZoom / oldZoom);
    store.vertY[i] = static_cast<float>(static_cast<double>(store.vertY[i]) * newZoom / oldZoom);
    store.vertZ[i] = static_cast<float>(static_cast<double>(store.vertZ[i]) * newZoom / oldZoom);
  }
  zoom = newZoom;
}

void Viewer::returnToStart() {
  ++objectChanges_;
  std::copy(startX_.begin(), startX_.end(), store.vertX.begin());
  std::copy(startY_.begin(), startY_.end(), store.vertY.begin());
  std::copy(startZ_.begin(), startZ_.end(), store.vertZ.begin());
  zoom = 1.0f;
  angleX = angleY = angleZ = 0;
  speedX = speedY = speedZ = 0;
  // A fresh run's graphics screen starts black (smoothview's resolve leaves the rest of it alone)
  // and its frame count at 0, its window starting with the clock reading of now.
  machine_.clearScreen();
  frameRate = FrameRate{};
  frameRate.start(machine_);
}

void Viewer::advanceAngles() {
  angleX = advancedAngle(angleX, speedX);
  angleY = advancedAngle(angleY, speedY);
  angleZ = advancedAngle(angleZ, speedZ);
}

}  // namespace sv
