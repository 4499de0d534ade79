// Web keys: the named keys that reach the program, and when a character counts as typed.
#include "platform/display/web_keys.h"

#include <array>
#include <utility>

namespace sv {
namespace {

std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// KeyboardEvent.key names and PC scan codes of the keys that arrive as code 0 and the scan code.
// The keypad without Num Lock reports the cursor keys' names, so it needs no entries of its own.
constexpr std::array<std::pair<std::string_view, int>, 20> extendedKeys{{
    {"ArrowUp", 72}, {"ArrowDown", 80}, {"ArrowLeft", 75}, {"ArrowRight", 77}, {"Home", 71},
    {"End", 79},     {"PageUp", 73},    {"PageDown", 81},  {"Insert", 82},     {"Delete", 83},
    {"F1", 59},      {"F2", 60},        {"F3", 61},        {"F4", 62},         {"F5", 63},
    {"F6", 64},      {"F7", 65},        {"F8", 66},        {"F9", 67},         {"F10", 68},
}};

}  // namespace

std::string machineKeyFromWeb(std::string_view key, WebModifiers modifiers) {
  // Ctrl and Alt together are AltGr on some systems' layouts: the character it types counts.
  const bool altGr = modifiers.ctrl && modifiers.alt && !modifiers.meta;
  const bool shortcut = (modifiers.ctrl || modifiers.alt || modifiers.meta) && !altGr;
  if (key.size() == 1) {
    const char c = key[0];
    if (c < ' ' || c > '~' || shortcut) return {};
    return std::string(1, c);
  }
  // Characters beyond ASCII (several bytes) and "Dead" type nothing on the machine. Tab stays the
  // browser's, so the keyboard can still leave the canvas.
  if (shortcut || altGr) return {};
  if (key == "Escape") return "\x1b";
  if (key == "Enter") return "\r";
  if (key == "Backspace") return "\b";
  for (const auto& [name, scanCode] : extendedKeys) {
    if (key == name) return extended(scanCode);
  }
  return {};
}

}  // namespace sv
