// The program driver: start-up in its fixed order, the main loop, key commands, zoom and angles.
#pragma once

#include <string>

#include "driver/frame_rate.h"
#include "mesh/mesh_store.h"
#include "platform/machine.h"
#include "render/depth_sort.h"
#include "render/render_state.h"
#include "targets/render_target.h"

namespace sv {

// What one program is: everything in which the two programs differ, besides the render target.
struct ProgramSettings {
  std::string programName;
  float zoomStep;  // the single-precision value nearest 0.1 or 0.2
  std::string objectFileName = "teapot.plg";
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

  // Settings: zero until setSettings, which start-up calls right after creating the target.
  float zoom{}, centreX{}, centreY{}, rotStep{}, maxShade{};

  // Rotation state.
  float angleX = 0, angleY = 0, angleZ = 0;
  float speedX = 0, speedY = 0, speedZ = 0;

  MeshStore store;
  RenderState render;
  DepthSortScratch depthSort;
  FrameRate frameRate;

 private:
  Machine& machine_;
  RenderTarget& target_;
  ProgramSettings program_;
};

}  // namespace sv
