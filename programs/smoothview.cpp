// smoothview: the object supersampled 2 x 2 into an 86 x 86 window in the middle of the screen.
#include "programs/display_choice.h"

int main() { return sv::runOnBestDisplay(sv::makeSmoothview()); }
