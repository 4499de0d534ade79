// smoothview: the object supersampled 2 x 2 into an 86 x 86 window in the middle of the screen.
#include "programs/viewer_main.h"

int main(int argc, char** argv) { return sv::runViewerMain(sv::makeSmoothview(), argc, argv); }
