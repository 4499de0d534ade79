// A program's entry in a web page: the program's driver on the web display and the time of day.
#pragma once

#include <string_view>

namespace sv {

// Runs shadeview or smoothview in the page, tells the page how it ended and returns the exit status.
int runInPage(std::string_view programName);

}  // namespace sv
