// The program driver: start-up in its fixed order, the main loop, key commands, zoom and angles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame_rate.h"
#include "driver/worker_pool.h"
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
  // What a frame's face list depends on besides the object's shape (which only zooming changes): a
  // list worked out ahead for one state is drawn only by the frame that finds that very state.
  struct ListInputs {
    std::uint32_t angleX, angleY, angleZ, centreX, centreY, maxShade;  // the bits
    int objectChanges;
    bool operator==(const ListInputs&) const = default;
  };
  static ListInputs inputsOf(float ax, float ay, float az, float cx, float cy, float shade, int changes);
  void listFaces(float ax, float ay, float az);
  void runPassAhead();

  // The pool and what the threads of a pass need, made at start-up (nothing when one thread).
  void startThreads();
  bool threadedList() const;
  bool threadedDraw() const;
  void listInParts();
  void drawInBands();

  Machine& machine_;
  RenderTarget& target_;
  ProgramSettings program_;
  // The prepared coordinates, which zooming changes in place, kept for returnToStart.
  std::vector<float> startX_, startY_, startZ_;

  // A small mesh with more than one thread: while a pass draws its frame, one worker takes the
  // next frame's faces as the drawing takes them and another lists the faces of the frame after,
  // each frame's in one of three sets of copies of what the drawing reads.
  struct FrameList {
    MeshStore list;                // what the drawing reads of the frame's list
    std::vector<DrawnFace> taken;  // its faces as the drawing takes them
    int takenCount = 0;
    ListInputs inputs{};
    bool listed = false, takenDone = false;
  };
  void listInto(FrameList& frame, const ListInputs& inputs, float ax, float ay, float az);
  static void takeFaces(FrameList& frame);
  bool listsAhead_ = false;
  FrameList frames_[3];
  int current_ = -1, next_ = -1;  // the sets of this frame and the next (-1: none yet)
  int objectChanges_ = 0;

  std::unique_ptr<WorkerPool> pool_;
  std::vector<std::int16_t> seenInPart_;  // each part's seen faces, from its first face's place
  std::vector<int> partSeen_, partFrom_;
  std::vector<int> rowVertices_;           // by part and row: the drawable vertices on it
  std::vector<int> bandFirst_, bandLast_;  // the rows of each band
  std::vector<std::int16_t> bandOfRow_;    // the band each row of the picture falls in
  std::vector<std::int16_t> binned_;       // by band: the draw-list positions reaching into it
  std::vector<int> binCount_;              // by part and band: how many of a part's faces
  std::vector<RenderState> bandRender_;    // each band's own row tables
};

}  // namespace sv
