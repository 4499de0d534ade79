// A program's entry in a web page: the program's driver on the web display and the time of day.
#pragma once

#include <string_view>

namespace sv {

// Runs shadeview or smoothview in the page on the object file of the name the user gave (the
// program's own default when empty), tells the page how it ended and returns the exit status.
int runInPage(std::string_view programName, std::string_view objectFile);

}  // namespace sv
