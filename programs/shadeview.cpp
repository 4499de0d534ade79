// shadeview: the full 320 x 200 frame.
#include "driver/program.h"
#include "programs/variants.h"

int main() {
  sv::ProgramVariant program = sv::makeVariant("shadeview");
  return sv::runOnBestDisplay(*program.target, program.settings);
}
