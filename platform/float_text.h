// The shortest decimal text that reads back as the same single-precision value, in the form of
// std::to_chars without a format. Written out because not every standard library has the
// floating-point to_chars yet (emscripten's libc++ 14), and both builds must print the same text.
#pragma once

#include <string>

namespace sv {

// Fixed or scientific notation, whichever is shorter (fixed on a tie), with the fewest digits
// that read back as value and, among those, the nearest to it: "0.1", "2.5", "1e+20", "1.5e-07".
std::string shortestText(float value);

}  // namespace sv
