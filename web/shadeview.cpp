// shadeview in a web page: the full 320 x 200 frame.
#include "web/page_run.h"

int main() { return sv::runInPage("shadeview"); }
