/*
 * Checks how SDL key-downs and text events become the strings the machine reads as keys, and which
 * key combinations the window takes as actions of its own. A KeyTranslator is fed events in order
 * and appends its results to a list that the caller owns. A key that types a character waits after
 * its key-down, because the text event that may follow knows the keyboard layout. If no text
 * comes, the next key-down or endOfEvents types the character from the keycode instead. Keys with
 * fixed codes are appended without that wait. windowAction stands apart from this: it depends only
 * on the keycode and modifiers passed to it.
 */
#include "platform/display/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using sv::KeyTranslator;
using sv::WindowAction;
using Keys = std::vector<std::string>;

std::string extended(int scanCode) { return sv::extendedKey(scanCode); }

// One key-down as SDL reports it. The modifiers are a bit mask that also carries lock states, so
// KMOD_NUM means Num Lock is on, not that a key is held.
struct Press {
  SDL_Keycode key;
  Uint16 modifiers;
};

// One key-down, then the event queue runs dry: what the key yields when no text event comes.
Keys alone(Press press) {
  // A new translator for each case, so that no key left waiting by one case can show up in the
  // next.
  KeyTranslator translator;
  Keys keys;
  translator.keyDown(press.key, press.modifiers, keys);
  // Without this call a character key would still be waiting for its text and the list would come
  // back empty.
  translator.endOfEvents(keys);
  return keys;
}

// One key-down followed by its text event.
Keys withText(Press press, const char* text) {
  KeyTranslator translator;
  Keys keys;
  translator.keyDown(press.key, press.modifiers, keys);
  translator.text(text, keys);
  // Ending the events after the text shows that the text used up the waiting key; otherwise "q"
  // would come out twice, once from the text and once from the keycode.
  translator.endOfEvents(keys);
  return keys;
}

TEST(WindowKeysTest, KeysThatTypeNoTextHaveFixedCodes) {
  const struct {
    Press press;
    std::string key;
  } cases[] = {
      {{SDLK_ESCAPE, KMOD_NONE}, "\x1b"},
      {{SDLK_ESCAPE, KMOD_LSHIFT}, "\x1b"},
      {{SDLK_RETURN, KMOD_NONE}, "\r"},
      {{SDLK_KP_ENTER, KMOD_NUM}, "\r"},
      {{SDLK_BACKSPACE, KMOD_NONE}, "\b"},
      {{SDLK_TAB, KMOD_NONE}, "\t"},
      {{SDLK_UP, KMOD_NONE}, extended(72)},
      {{SDLK_DOWN, KMOD_NONE}, extended(80)},
      {{SDLK_LEFT, KMOD_NONE}, extended(75)},
      {{SDLK_RIGHT, KMOD_LCTRL}, extended(77)},
      {{SDLK_F1, KMOD_NONE}, extended(59)},
      {{SDLK_F5, KMOD_NONE}, extended(63)},
      {{SDLK_F10, KMOD_NONE}, extended(68)},
      {{SDLK_F11, KMOD_NONE}, extended(133)},
      {{SDLK_F12, KMOD_NONE}, extended(134)},
      {{SDLK_HOME, KMOD_NONE}, extended(71)},
      {{SDLK_END, KMOD_NONE}, extended(79)},
      {{SDLK_PAGEUP, KMOD_NONE}, extended(73)},
      {{SDLK_PAGEDOWN, KMOD_NONE}, extended(81)},
      {{SDLK_INSERT, KMOD_NONE}, extended(82)},
      {{SDLK_DELETE, KMOD_NONE}, extended(83)},
      // Without Num Lock the keypad is a second set of cursor keys.
      {{SDLK_KP_8, KMOD_NONE}, extended(72)},
      {{SDLK_KP_2, KMOD_NONE}, extended(80)},
      {{SDLK_KP_4, KMOD_NONE}, extended(75)},
      {{SDLK_KP_6, KMOD_NONE}, extended(77)},
      {{SDLK_KP_7, KMOD_NONE}, extended(71)},
      {{SDLK_KP_1, KMOD_NONE}, extended(79)},
      {{SDLK_KP_9, KMOD_NONE}, extended(73)},
      {{SDLK_KP_3, KMOD_NONE}, extended(81)},
      {{SDLK_KP_0, KMOD_NONE}, extended(82)},
      {{SDLK_KP_PERIOD, KMOD_NONE}, extended(83)},
  };
  for (const auto& c : cases) {
    // Comparing whole lists makes a second, unwanted key fail as well as a wrong one.
    EXPECT_EQ(alone(c.press), Keys{c.key}) << "keycode " << c.press.key << " modifiers " << c.press.modifiers;
  }
}

// Keypad 5 has no cursor meaning, so without Num Lock it gives nothing; with KMOD_NUM it types
// "5", as the table of missing texts expects.
TEST(WindowKeysTest, KeysWithoutMeaningYieldNothing) {
  for (const Press press :
       {Press{SDLK_LSHIFT, KMOD_LSHIFT}, Press{SDLK_CAPSLOCK, KMOD_CAPS}, Press{SDLK_KP_5, KMOD_NONE},
        Press{SDLK_F13, KMOD_NONE}, Press{SDLK_PRINTSCREEN, KMOD_NONE}}) {
    EXPECT_EQ(alone(press), Keys{}) << "keycode " << press.key;
  }
}

TEST(WindowKeysTest, TextEventGivesTheCharacterOnce) {
  const struct {
    Press press;
    const char* text;
    Keys keys;
  } cases[] = {
      {{SDLK_q, KMOD_NONE}, "q", {"q"}},
      {{SDLK_q, KMOD_LSHIFT}, "Q", {"Q"}},
      {{SDLK_EQUALS, KMOD_RSHIFT}, "+", {"+"}},
      {{SDLK_KP_PLUS, KMOD_NONE}, "+", {"+"}},
      {{SDLK_KP_PLUS, KMOD_NUM}, "+", {"+"}},
      {{SDLK_MINUS, KMOD_NONE}, "-", {"-"}},
      {{SDLK_KP_MINUS, KMOD_NONE}, "-", {"-"}},
      {{SDLK_SPACE, KMOD_NONE}, " ", {" "}},
      // The layout decides: Shift+2 types '"' on a German keyboard, not the US '@'.
      {{SDLK_2, KMOD_LSHIFT}, "\"", {"\""}},
      // AltGr+q types '@' there; no character is guessed for a key-down with AltGr.
      {{SDLK_q, KMOD_MODE}, "@", {"@"}},
      // Beyond ASCII the machine has no character.
      {{SDLK_e, KMOD_NONE}, "\xc3\xa9", {}},
  };
  // The last case also shows that text which yields no key still settles the waiting key-down: the
  // list stays empty, with no plain "e" from the keycode at the end of the events.
  for (const auto& c : cases) EXPECT_EQ(withText(c.press, c.text), c.keys) << "text \"" << c.text << '"';
}

// With no text to go by, Shift is applied as on a US keyboard: "=" becomes "+" and "1" becomes
// "!". For the letter q, Caps Lock and Shift cancel out, so both together give "q".
TEST(WindowKeysTest, MissingTextIsTypedFromTheKeycode) {
  const struct {
    Press press;
    std::string key;
  } cases[] = {
      {{SDLK_q, KMOD_NONE}, "q"},           {{SDLK_q, KMOD_LSHIFT}, "Q"},
      {{SDLK_q, KMOD_CAPS}, "Q"},           {{SDLK_q, KMOD_CAPS | KMOD_RSHIFT}, "q"},
      {{SDLK_EQUALS, KMOD_NONE}, "="},      {{SDLK_EQUALS, KMOD_LSHIFT}, "+"},
      {{SDLK_KP_PLUS, KMOD_NONE}, "+"},     {{SDLK_KP_MINUS, KMOD_NONE}, "-"},
      {{SDLK_KP_MULTIPLY, KMOD_NONE}, "*"}, {{SDLK_KP_DIVIDE, KMOD_NONE}, "/"},
      {{SDLK_KP_5, KMOD_NUM}, "5"},         {{SDLK_KP_0, KMOD_NUM}, "0"},
      {{SDLK_KP_PERIOD, KMOD_NUM}, "."},    {{SDLK_MINUS, KMOD_NONE}, "-"},
      {{SDLK_MINUS, KMOD_LSHIFT}, "_"},     {{SDLK_1, KMOD_LSHIFT}, "!"},
      {{SDLK_SLASH, KMOD_RSHIFT}, "?"},     {{SDLK_BACKQUOTE, KMOD_LSHIFT}, "~"},
      {{SDLK_SPACE, KMOD_NONE}, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(alone(c.press), Keys{c.key}) << "keycode " << c.press.key;
  // Ctrl, Alt, AltGr and the logo key make a key type something else, or nothing.
  for (const Uint16 modifiers : {KMOD_LCTRL, KMOD_RCTRL, KMOD_LALT, KMOD_RALT, KMOD_MODE, KMOD_LGUI}) {
    EXPECT_EQ(alone({SDLK_q, modifiers}), Keys{}) << "modifiers " << modifiers;
  }
}

// Four key-downs must give four characters. The first and third get theirs from text events, the
// second is typed from its keycode when the third key-down arrives, and the fourth when the events
// end.
TEST(WindowKeysTest, HeldKeyRepeatsWhetherOrNotItsTextComes) {
  KeyTranslator translator;
  Keys keys;
  translator.keyDown(SDLK_q, KMOD_NONE, keys);
  translator.text("q", keys);
  translator.keyDown(SDLK_q, KMOD_NONE, keys);  // repeats without text
  translator.keyDown(SDLK_q, KMOD_NONE, keys);
  translator.text("q", keys);
  translator.keyDown(SDLK_q, KMOD_NONE, keys);
  translator.endOfEvents(keys);
  EXPECT_EQ(keys, (Keys{"q", "q", "q", "q"}));
}

TEST(WindowKeysTest, KeysKeepTheirOrder) {
  KeyTranslator translator;
  Keys keys;
  translator.keyDown(SDLK_a, KMOD_NONE, keys);  // its text is missing
  translator.keyDown(SDLK_ESCAPE, KMOD_NONE, keys);
  translator.keyDown(SDLK_b, KMOD_NONE, keys);
  translator.text("b", keys);
  translator.keyDown(SDLK_UP, KMOD_NONE, keys);
  translator.keyDown(SDLK_c, KMOD_NONE, keys);
  // Escape pushes the waiting "a" out ahead of itself, which keeps the order. The "c" is not here
  // yet, since neither its text nor another event has settled it.
  EXPECT_EQ(keys, (Keys{"a", "\x1b", "b", extended(72)}));
  translator.endOfEvents(keys);
  EXPECT_EQ(keys.back(), "c");
  // Typing a waiting key must also forget it, or each further call would add another "c" and the
  // size would pass five.
  translator.endOfEvents(keys);  // nothing is left waiting
  EXPECT_EQ(keys.size(), 5u);
}

TEST(WindowKeysTest, TextWithoutKeyDownIsTyped) {
  // An input method sends its text with no key-down, sometimes several characters at once.
  KeyTranslator translator;
  Keys keys;
  // Two characters in one event become two entries, because the machine reads one key at a time.
  translator.text("ab", keys);
  translator.text("+", keys);
  translator.endOfEvents(keys);
  EXPECT_EQ(keys, (Keys{"a", "b", "+"}));
}

// Left and right modifiers count alike and the lock keys are ignored, but other held modifiers
// matter: Alt+Enter toggles fullscreen while Ctrl+Alt+Enter does nothing. F11 and F12 have an
// action here and also a fixed code from KeyTranslator, so a caller using both has to decide which
// one takes the key.
TEST(WindowKeysTest, PlatformKeys) {
  const struct {
    Press press;
    WindowAction action;
  } cases[] = {
      {{SDLK_F11, KMOD_NONE}, WindowAction::toggleFullscreen},
      {{SDLK_RETURN, KMOD_LALT}, WindowAction::toggleFullscreen},
      {{SDLK_RETURN, KMOD_RALT}, WindowAction::toggleFullscreen},
      {{SDLK_KP_ENTER, KMOD_LALT | KMOD_NUM}, WindowAction::toggleFullscreen},
      {{SDLK_a, KMOD_LCTRL | KMOD_LALT}, WindowAction::toggleAspect},
      {{SDLK_a, KMOD_RCTRL | KMOD_RALT | KMOD_CAPS}, WindowAction::toggleAspect},
      {{SDLK_F12, KMOD_NONE}, WindowAction::screenshot},
      {{SDLK_RETURN, KMOD_NONE}, WindowAction::none},
      {{SDLK_RETURN, KMOD_LCTRL | KMOD_LALT}, WindowAction::none},
      {{SDLK_a, KMOD_NONE}, WindowAction::none},
      {{SDLK_a, KMOD_LCTRL}, WindowAction::none},
      {{SDLK_a, KMOD_LALT}, WindowAction::none},
      {{SDLK_F10, KMOD_NONE}, WindowAction::none},
      {{SDLK_ESCAPE, KMOD_NONE}, WindowAction::none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sv::windowAction(c.press.key, c.press.modifiers), c.action)
        << "keycode " << c.press.key << " modifiers " << c.press.modifiers;
  }
}

}  // namespace
