// Web keys: the named keys that reach the program, and when a character counts as typed.
#include "platform/display/web_keys.h"

#include <array>
#include <utility>

#include "platform/keys.h"

namespace sv {
namespace {

// KeyboardEvent.key names of the keys that arrive as code 0 and the scan code. The keypad without
// Num Lock reports the cursor keys' names, so it needs no entries of its own.
constexpr std::array<std::pair<std::string_view, int>, 20> extendedKeys{{
    {"ArrowUp", scanCode::up},       {"ArrowDown", scanCode::down},    {"ArrowLeft", scanCode::left},
    {"ArrowRight", scanCode::right}, {"Home", scanCode::home},         {"End", scanCode::end},
    {"PageUp", scanCode::pageUp},    {"PageDown", scanCode::pageDown}, {"Insert", scanCode::insert},
    {"Delete", scanCode::del},       {"F1", scanCode::function(1)},    {"F2", scanCode::function(2)},
    {"F3", scanCode::function(3)},   {"F4", scanCode::function(4)},    {"F5", scanCode::function(5)},
    {"F6", scanCode::function(6)},   {"F7", scanCode::function(7)},    {"F8", scanCode::function(8)},
    {"F9", scanCode::function(9)},   {"F10", scanCode::function(10)},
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
  if (key == "Escape") return std::string(1, escapeKey);
  if (key == "Enter") return std::string(1, enterKey);
  if (key == "Backspace") return "\b";
  for (const auto& [name, scan] : extendedKeys) {
    if (key == name) return extendedKey(scan);
  }
  return {};
}

}  // namespace sv
