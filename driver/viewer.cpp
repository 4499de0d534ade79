// Start-up, main loop and keyboard commands.
#include "driver/viewer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include "driver/face_list.h"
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

// Drives one object from loading to an endless loop of frames. Start-up fills the mesh, tables and
// draw lists that the passes share, then picks at most one threaded helper. A pass draws and shows
// the faces for the current angles, and only then reads a key and steps the angles, so a key takes
// effect from the next frame. Angles, speeds and zoom carry over between passes, and zooming
// rewrites the vertices in place. The loop has no exit of its own: Escape leaves it through
// endProgram.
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

// The order matters: the header's counts must be in the store before the arrays are sized, and the
// arrays must exist before the body is read into them.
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
  // Copied only after centring and normalising, and before any zoom, so that R brings back the
  // prepared object and not the raw file's coordinates.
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

// The centre is the middle of the 320 x 200 screen. The zoom of 1 stands for the coordinates as
// prepared, and zoomObject divides by it, so it must be set before the first zoom.
void Viewer::setSettings() {
  zoom = 1.0f;
  centreX = 160.0f;
  centreY = 100.0f;
  rotStep = 2.0f;
  maxShade = 63.0f;
}

// Polls until readKey returns something. The key is dropped without going through handleKey, so
// Escape pressed here does not end the program.
void Viewer::waitForKey() {
  while (machine_.readKey().empty()) {
  }
}

// Needs setSettings to have run: maxShade sets how far the grey ramp goes. At 63 the text colour
// is the ramp's last entry, grey (63, 63, 63).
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

// Gathers what a face list depends on. objectChanges_ stands in for the vertices, so a list made
// before a zoom or a reset does not match the state after it, even at equal angles.
FrameState Viewer::frameState(float ax, float ay, float az) const {
  return {ax, ay, az, centreX, centreY, maxShade, objectChanges_};
}

// Both branches leave the store's faces listed and sorted. The banded one builds the rotation
// matrix first, since its listing reads it from render, and sorts afterwards on the calling
// thread.
void Viewer::listFaces(float ax, float ay, float az) {
  if (banded_) {
    buildRotationMatrix(render, ax, ay, az);
    banded_->listFaces(store, render, shadeOrder, centreX, centreY, maxShade);
    sortFacesToDraw(store, 1, store.visibleCount, depthSort);
  } else {
    sv::listFaces(store, render, shadeOrder, depthSort, frameState(ax, ay, az));
  }
}

void Viewer::runPass() {
  if (lookAhead_) {
    runPassAhead();
    return;
  }
  listVisibleFaces();
  if (banded_) {
    banded_->draw(store, target_);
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

// Rounds to a whole degree and wraps into 0 to 359. From 358 at speed 2, 360 % 360 gives 0; from 0
// at speed -2, the remainder keeps its sign, -2, and adding 360 gives 358.
float advancedAngle(float angle, float speed) {
  angle = angle + speed;
  const auto whole = static_cast<std::int32_t>(std::lrint(angle));
  angle = static_cast<float>(whole % 360);
  if (angle < 0) angle = angle + 360;
  return angle;
}

// The worker's part of a pass ended before what it works on goes, however the pass ends.
struct FinishOnExit {
  LookAhead& ahead;
  ~FinishOnExit() { ahead.finish(); }
};

}  // namespace

// The same pass, with the next frames worked out on workers meanwhile, for the states this pass
// leaves when no key changes anything. A frame that finds another state lists its own; so each
// frame is drawn from the list of its own state, whatever the threads.
void Viewer::runPassAhead() {
  const FrameState now = frameState(angleX, angleY, angleZ);
  // These must come from the same function that advanceAngles uses, or the predicted states would
  // not equal the ones later passes arrive at.
  const float x1 = advancedAngle(angleX, speedX), y1 = advancedAngle(angleY, speedY);
  const float z1 = advancedAngle(angleZ, speedZ);
  const FrameState next = frameState(x1, y1, z1);
  const FrameState after = frameState(advancedAngle(x1, speedX), advancedAngle(y1, speedY), advancedAngle(z1, speedZ));
  {
    // The inner block sets the moment of finish: it runs at the closing brace, before handleKey,
    // and also when drawing or showing throws.
    FinishOnExit finish{*lookAhead_};
    const LookAhead::Frame& frame = lookAhead_->start(now, next, after);
    target_.drawTakenFaces(frame.list, render, frame.taken.data(), frame.takenCount);
    target_.show(machine_);
    frameRate.update(machine_);
  }
  // Only now may a key change what a list reads.
  handleKey();
  advanceAngles();
}

// At most one helper is kept. One that fails to start is dropped, and runPass then takes its
// single-threaded route.
void Viewer::startThreads() {
  if (program_.threads <= 1) return;
  if (BandedPass::suits(store)) {
    banded_ = std::make_unique<BandedPass>(program_.threads, store);
    if (!banded_->started()) banded_.reset();
  } else {
    lookAhead_ = std::make_unique<LookAhead>(program_.threads, store, shadeOrder, render);
    if (!lookAhead_->started()) lookAhead_.reset();
  }
}

void Viewer::handleKey() {
  std::string pressedKey = machine_.readKey();
  for (char& c : pressedKey) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (pressedKey.size() != 1) return;  // nothing waiting, or an extended key
  switch (pressedKey[0]) {
    // Needs no break: endProgram leaves by an exception, which runProgram turns into exit status
    // 0.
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

// Scales by the ratio of new to old zoom, because the vertices already carry the old one. With a
// step of 0.1, a coordinate of 50 becomes 55 at zoom 1.1, then 55 * 1.2 / 1.1 = 60 at 1.2.
// Vertices count from 1, so the loop includes nPoints.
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
  // Copying back, rather than scaling by 1 / zoom, avoids the rounding that repeated zooms leave
  // in the coordinates.
  std::copy(startX_.begin(), startX_.end(), store.vertX.begin());
  std::copy(startY_.begin(), startY_.end(), store.vertY.begin());
  std::copy(startZ_.begin(), startZ_.end(), store.vertZ.begin());
  zoom = 1.0f;
  angleX = angleY = angleZ = 0;
  // With the speeds at zero, the advanceAngles that follows in the same pass leaves the angles at
  // 0 for the next frame.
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
