// The program driver: start-up in its fixed order, the main loop, key commands, zoom and angles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/banded_pass.h"
#include "driver/face_list.h"
#include "driver/frame_rate.h"
#include "driver/look_ahead.h"
#include "mesh/mesh_store.h"
#include "platform/machine.h"
#include "render/depth_sort.h"
#include "render/face_source.h"
#include "render/render_state.h"
#include "render/shading.h"
#include "targets/render_target.h"

namespace sv {

// What one program is: everything in which the two programs differ, besides the render target.
struct ProgramSettings {
  std::string programName;
  float zoomStep;  // the single-precision value nearest 0.1 or 0.2
  std::string objectFileName = "teapot.plg";
  // Threads a pass may use (1: the caller's alone); no output depends on it.
  int threads = 1;
  // Runs first of all, before the start-up text: where a model is converted first, it makes the
  // object file's text ready (Machine::holdFileText) and may show what the conversion does. The
  // start-up that follows clears the screen, so its rows are those the object file gives.
  std::function<void(Machine&)> prepareObject = nullptr;
};

class Viewer {
 public:
  Viewer(Machine& machine, RenderTarget& target, ProgramSettings program);

  // Start-up, the wait, the graphics switch, then the main loop until endProgram unwinds it.
  [[noreturn]] void run();

  void showBanner();
  void startUp();      // start-up steps up to the graphics switch, the wait included
  void setSettings();  // the start-up step that gives the settings their values
  void waitForKey();
  void startGraphics();
  void runPass();
  // The first steps of a pass: rotate, project, shade, cull and sort, ready to draw.
  void listVisibleFaces();
  void handleKey();
  void zoomObject(float step);
  void advanceAngles();
  // R, an addition to the keys: the attitude, speeds, zoom, screen and frame count of the start,
  // so that the frames after it are those of a fresh run given the same keys.
  void returnToStart();

  // Settings: zero until setSettings, which start-up calls right after creating the target.
  float zoom{}, centreX{}, centreY{}, rotStep{}, maxShade{};

  // Rotation state.
  float angleX = 0, angleY = 0, angleZ = 0;
  float speedX = 0, speedY = 0, speedZ = 0;

  // The object changes between passes only through zoomObject (a pass may have listed the next
  // frame's faces already, for the object as it was).
  MeshStore store;
  RenderState render;
  DepthSortScratch depthSort;
  VertexShadeOrder shadeOrder;  // the vertices by face count, made at start-up
  FrameRate frameRate;

 private:
  FrameState frameState(float ax, float ay, float az) const;
  void listFaces(float ax, float ay, float az);
  void runPassAhead();
  // The threads of a pass, for the mesh's size: nothing with one thread.
  void startThreads();

  Machine& machine_;
  RenderTarget& target_;
  ProgramSettings program_;
  // The prepared coordinates, which zooming changes in place, kept for returnToStart.
  std::vector<float> startX_, startY_, startZ_;

  int objectChanges_ = 0;                 // zooms so far: a list made ahead before one is not drawn after it
  std::unique_ptr<LookAhead> lookAhead_;  // a small mesh's
  std::unique_ptr<BandedPass> banded_;    // a large mesh's
};

}  // namespace sv
