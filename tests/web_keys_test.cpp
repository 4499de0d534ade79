#include "platform/display/web_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sv::machineKeyFromWeb;
using sv::WebModifiers;

std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

constexpr WebModifiers none{};
constexpr WebModifiers ctrl{true, false, false};
constexpr WebModifiers alt{false, true, false};
constexpr WebModifiers meta{false, false, true};
constexpr WebModifiers altGr{true, true, false};

TEST(WebKeysTest, EachKeyAsTheMachineReadsIt) {
  const struct {
    const char* key;
    WebModifiers modifiers;
    std::string expected;
  } cases[] = {
      // Characters as the layout and Shift made them: the program's commands among them.
      {"q", none, "q"},
      {"Q", none, "Q"},
      {"+", none, "+"},
      {"-", none, "-"},
      {" ", none, " "},
      {"~", none, "~"},
      {"z", none, "z"},  // whatever key a QWERTZ layout puts it on
      // AltGr on layouts where the browser reports it as Ctrl and Alt.
      {"@", altGr, "@"},
      {"Escape", none, "\x1b"},
      {"Enter", none, "\r"},
      {"Backspace", none, "\b"},
      {"ArrowUp", none, extended(72)},
      {"ArrowDown", none, extended(80)},
      {"ArrowLeft", none, extended(75)},
      {"ArrowRight", none, extended(77)},
      {"Home", none, extended(71)},
      {"End", none, extended(79)},
      {"PageUp", none, extended(73)},
      {"PageDown", none, extended(81)},
      {"Insert", none, extended(82)},
      {"Delete", none, extended(83)},
      {"F1", none, extended(59)},
      {"F5", none, extended(63)},
      {"F10", none, extended(68)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(machineKeyFromWeb(c.key, c.modifiers), c.expected) << c.key;
  }
}

TEST(WebKeysTest, KeysLeftToTheBrowser) {
  const struct {
    const char* key;
    WebModifiers modifiers;
  } cases[] = {
      // Shortcuts: reload, close, the address bar, and the like.
      {"r", ctrl},
      {"w", ctrl},
      {"l", meta},
      {"q", alt},
      {"ArrowLeft", alt},  // back
      {"Escape", ctrl},
      {"Enter", alt},
      {"ArrowUp", altGr},
      // Fullscreen, the developer tools, and moving the focus on.
      {"F11", none},
      {"F12", none},
      {"Tab", none},
      // Nothing the machine can type.
      {"Dead", none},
      {"\xc3\xa9", none},  // e acute, two bytes
      {"\x7f", none},
      {"Shift", none},
      {"Control", none},
      {"CapsLock", none},
      {"Unidentified", none},
      {"", none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(machineKeyFromWeb(c.key, c.modifiers), "") << c.key;
  }
}

}  // namespace
