// Window keyboard events to machine keys. Printable characters come from text events, which know
// the layout, Shift and dead keys; every other key from its key-down. A key-down whose text event
// never comes (some input methods drop them on key repeat) is typed from its keycode instead.
#pragma once

#include <SDL_keycode.h>

#include <string>
#include <vector>

namespace sv {

// Keys the window keeps for itself; the program never sees them.
enum class WindowAction { none, toggleFullscreen, toggleAspect, screenshot };

WindowAction windowAction(SDL_Keycode key, Uint16 modifiers);

class KeyTranslator {
 public:
  // Each call appends to keys every key that is now decided.
  void keyDown(SDL_Keycode key, Uint16 modifiers, std::vector<std::string>& keys);
  void text(const char* utf8, std::vector<std::string>& keys);
  // The event queue is empty: a key-down still waiting for its text gets none.
  void endOfEvents(std::vector<std::string>& keys);

 private:
  char pending_ = 0;  // what the last key-down types if its text event is missing
};

}  // namespace sv
