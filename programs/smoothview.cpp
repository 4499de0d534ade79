// smoothview: the object supersampled 2 x 2 into an 86 x 86 window in the middle of the screen.
#include "driver/program.h"
#include "programs/variants.h"

int main() {
  sv::ProgramVariant program = sv::makeVariant("smoothview");
  return sv::runOnBestDisplay(*program.target, program.settings);
}
