// Window keys: the table of keys that type no text, and the pairing of key-downs with their text.
#include "platform/display/window_keys.h"

#include <cstring>

#include "platform/keys.h"

namespace sv {
namespace {

// PC scan codes of the keys that arrive as code 0 and the scan code.
int extendedScanCode(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_UP: return scanCode::up;
    case SDLK_DOWN: return scanCode::down;
    case SDLK_LEFT: return scanCode::left;
    case SDLK_RIGHT: return scanCode::right;
    case SDLK_HOME: return scanCode::home;
    case SDLK_END: return scanCode::end;
    case SDLK_PAGEUP: return scanCode::pageUp;
    case SDLK_PAGEDOWN: return scanCode::pageDown;
    case SDLK_INSERT: return scanCode::insert;
    case SDLK_DELETE: return scanCode::del;
    case SDLK_F11: return scanCode::f11;
    case SDLK_F12: return scanCode::f12;
    default: break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return scanCode::function(1 + static_cast<int>(key - SDLK_F1));
  if (modifiers & KMOD_NUM) return 0;
  // Without Num Lock the keypad is a second set of cursor keys.
  switch (key) {
    case SDLK_KP_8: return scanCode::up;
    case SDLK_KP_2: return scanCode::down;
    case SDLK_KP_4: return scanCode::left;
    case SDLK_KP_6: return scanCode::right;
    case SDLK_KP_7: return scanCode::home;
    case SDLK_KP_1: return scanCode::end;
    case SDLK_KP_9: return scanCode::pageUp;
    case SDLK_KP_3: return scanCode::pageDown;
    case SDLK_KP_0: return scanCode::insert;
    case SDLK_KP_PERIOD: return scanCode::del;
    default: return 0;
  }
}

// A key that types no text: "" for any other.
std::string controlKey(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_RETURN:
    case SDLK_BACKSPACE:
    case SDLK_TAB: return std::string(1, static_cast<char>(key));  // their keycodes are the ASCII codes
    case SDLK_KP_ENTER: return "\r";
    default: break;
  }
  const int code = extendedScanCode(key, modifiers);
  return code ? extendedKey(code) : std::string{};
}

// The character a key types on its own, read from the keycode (the layout's unshifted character)
// and Shift as on a US keyboard; 0 when a modifier makes it something else or nothing.
char typedCharacter(SDL_Keycode key, Uint16 modifiers) {
  if (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) return 0;
  switch (key) {
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_DIVIDE: return '/';
    default: break;
  }
  if (modifiers & KMOD_NUM) {
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<char>('1' + (key - SDLK_KP_1));
    if (key == SDLK_KP_0) return '0';
    if (key == SDLK_KP_PERIOD) return '.';
  }
  if (key < ' ' || key > '~') return 0;
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const char c = static_cast<char>(key);
  if (c >= 'a' && c <= 'z') {
    const bool upper = shift != ((modifiers & KMOD_CAPS) != 0);
    return upper ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!shift) return c;
  static constexpr char plain[] = "`1234567890-=[]\\;',./";
  static constexpr char shifted[] = "~!@#$%^&*()_+{}|:\"<>?";
  const char* found = std::strchr(plain, c);
  return found ? shifted[found - plain] : c;
}

}  // namespace

WindowAction windowAction(SDL_Keycode key, Uint16 modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  if (key == SDLK_F11) return WindowAction::toggleFullscreen;
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt && !ctrl) return WindowAction::toggleFullscreen;
  if (key == SDLK_a && ctrl && alt) return WindowAction::toggleAspect;
  if (key == SDLK_F12) return WindowAction::screenshot;
  return WindowAction::none;
}

void KeyTranslator::keyDown(SDL_Keycode key, Uint16 modifiers, std::vector<std::string>& keys) {
  // A text event follows its key-down at once, so the previous key-down has had its chance.
  endOfEvents(keys);
  std::string control = controlKey(key, modifiers);
  if (!control.empty()) {
    keys.push_back(std::move(control));
    return;
  }
  pending_ = typedCharacter(key, modifiers);
}

void KeyTranslator::text(const char* utf8, std::vector<std::string>& keys) {
  pending_ = 0;
  // The machine has no characters beyond ASCII: the bytes of other characters are all above 127.
  for (const char* p = utf8; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= ' ' && c <= '~') keys.push_back(std::string(1, *p));
  }
}

void KeyTranslator::endOfEvents(std::vector<std::string>& keys) {
  if (pending_) keys.push_back(std::string(1, pending_));
  pending_ = 0;
}

}  // namespace sv
