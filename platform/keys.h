// The machine's keys as readKey yields them: one character, or two (code 0, then the PC scan code)
// for an extended key. Every display and tool names keys from here.
#pragma once

#include <string>

namespace sv {

inline constexpr char escapeKey = 27;
inline constexpr char enterKey = 13;

// PC scan codes of the extended keys.
namespace scanCode {
inline constexpr int up = 72, down = 80, left = 75, right = 77;
inline constexpr int home = 71, end = 79, pageUp = 73, pageDown = 81, insert = 82, del = 83;
// F1..F10 have consecutive codes; F11 and F12 came later and sit elsewhere.
inline constexpr int f1 = 59, f11 = 133, f12 = 134;
constexpr int function(int n) { return n <= 10 ? f1 + (n - 1) : f11 + (n - 11); }
}  // namespace scanCode

inline std::string extendedKey(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

}  // namespace sv
