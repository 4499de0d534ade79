// shadeview: the full 320 x 200 frame.
#include "programs/display_choice.h"

int main() { return sv::runOnBestDisplay(sv::makeShadeview()); }
