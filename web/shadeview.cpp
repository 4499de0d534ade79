// shadeview in a web page: the full 320 x 200 frame.
#include "web/page_run.h"

// The page names the object file, as the user named it, as the one argument.
int main(int argc, char** argv) { return sv::runInPage("shadeview", argc > 1 ? argv[1] : ""); }
