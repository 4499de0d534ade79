// shadeview: the full 320 x 200 frame.
#include "programs/viewer_main.h"

int main(int argc, char** argv) { return sv::runViewerMain(sv::makeShadeview(), argc, argv); }
