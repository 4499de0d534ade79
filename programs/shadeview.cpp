// shadeview: the full 320 x 200 frame.
#include "driver/program.h"
#include "driver/video.h"

int main() {
  sv::FrameImage target;
  return sv::runOnBestDisplay(target, sv::ProgramSettings{"shadeview", 0.1f});
}
