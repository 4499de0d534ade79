// smoothview in a web page: the object supersampled 2 x 2 into an 86 x 86 window.
#include "web/page_run.h"

// The page names the object file, as the user named it, as the one argument.
int main(int argc, char** argv) { return sv::runInPage("smoothview", argc > 1 ? argv[1] : ""); }
