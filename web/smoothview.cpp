// smoothview in a web page: the object supersampled 2 x 2 into an 86 x 86 window.
#include "web/page_run.h"

int main() { return sv::runInPage("smoothview"); }
