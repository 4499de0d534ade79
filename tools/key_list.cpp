// Reading the --keys list, and the check that the key buffer can take it.
#include "tools/key_list.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/pointer_keys.h"

namespace sv {

namespace {

struct KeyName {
  std::string_view name;
  std::string key;
};

const std::array<KeyName, 22> keyNames = {{
    {"esc", std::string(1, escapeKey)},
    {"space", " "},
    {"comma", ","},
    {"lt", "<"},
    {"gt", ">"},
    {"enter", std::string(1, enterKey)},
    {"up", extendedKey(scanCode::up)},
    {"down", extendedKey(scanCode::down)},
    {"left", extendedKey(scanCode::left)},
    {"right", extendedKey(scanCode::right)},
    {"f1", extendedKey(scanCode::function(1))},
    {"f2", extendedKey(scanCode::function(2))},
    {"f3", extendedKey(scanCode::function(3))},
    {"f4", extendedKey(scanCode::function(4))},
    {"f5", extendedKey(scanCode::function(5))},
    {"f6", extendedKey(scanCode::function(6))},
    {"f7", extendedKey(scanCode::function(7))},
    {"f8", extendedKey(scanCode::function(8))},
    {"f9", extendedKey(scanCode::function(9))},
    {"f10", extendedKey(scanCode::function(10))},
    {"f11", extendedKey(scanCode::f11)},
    {"f12", extendedKey(scanCode::f12)},
}};

// "" for a name that is not a key.
std::string namedKey(std::string_view name) {
  for (const KeyName& named : keyNames) {
    if (named.name == name) return named.key;
  }
  return {};
}

[[noreturn]] void fail(std::size_t index, std::string_view element, const std::string& why) {
  throw UsageError("--keys element " + std::to_string(index) + " (\"" + std::string(element) + "\"): " + why);
}

// A pointer event of the list: <press X Y>, <drag X Y>, <release X Y>, <click X Y>, <rightclick X Y>,
// <wheel N>.
struct PointerEvent {
  enum Kind { press, drag, release, click, rightclick, wheel } kind;
  double x = 0, y = 0;
  int steps = 0;
};

struct Element {
  std::vector<std::string> keys;
  std::vector<PointerEvent> pointer;
};

// A number as the list writes it: an optional '-', digits, an optional point and digits.
bool readNumber(std::string_view text, double& value) {
  if (text.empty() || text.size() > 24) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || c == '.' || (c == '-' && i == 0))) return false;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && errno == 0 && std::isfinite(value);
}

// The words of a name, split at spaces.
std::vector<std::string_view> words(std::string_view name) {
  std::vector<std::string_view> found;
  for (std::size_t i = 0; i < name.size();) {
    if (name[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(name.find(' ', i), name.size());
    found.push_back(name.substr(i, end - i));
    i = end;
  }
  return found;
}

// The pointer event a name gives, or false when the name is no pointer event.
bool pointerEvent(std::size_t index, std::string_view element, std::string_view name, PointerEvent& event) {
  const std::vector<std::string_view> parts = words(name);
  if (parts.empty()) return false;
  const std::string_view kind = parts[0];
  if (kind == "wheel") {
    double steps = 0;
    if (parts.size() != 2 || !readNumber(parts[1], steps) || steps != std::trunc(steps) || std::fabs(steps) > 99) {
      fail(index, element, "<wheel N> takes a whole number of steps from -99 to 99");
    }
    event = PointerEvent{PointerEvent::wheel, 0, 0, static_cast<int>(steps)};
    return true;
  }
  PointerEvent::Kind type;
  if (kind == "press") {
    type = PointerEvent::press;
  } else if (kind == "drag") {
    type = PointerEvent::drag;
  } else if (kind == "release") {
    type = PointerEvent::release;
  } else if (kind == "click") {
    type = PointerEvent::click;
  } else if (kind == "rightclick") {
    type = PointerEvent::rightclick;
  } else {
    return false;
  }
  double x = 0, y = 0;
  if (parts.size() != 3 || !readNumber(parts[1], x) || !readNumber(parts[2], y) || std::fabs(x) > 10000 ||
      std::fabs(y) > 10000) {
    fail(index, element, "<" + std::string(kind) + " X Y> takes a screen column and row (-10000 to 10000)");
  }
  event = PointerEvent{type, x, y, 0};
  return true;
}

Element parseElement(std::size_t index, std::string_view element) {
  Element parsed;
  for (std::size_t i = 0; i < element.size(); ++i) {
    const char c = element[i];
    if (c == '>') fail(index, element, "a bare '>' (write <gt>)");
    if (c != '<') {
      parsed.keys.emplace_back(1, c);
      continue;
    }
    const std::size_t close = element.find('>', i + 1);
    if (close == std::string_view::npos) fail(index, element, "'<' without its '>' (write <lt> for the key)");
    const std::string_view name = element.substr(i + 1, close - i - 1);
    i = close;
    PointerEvent event{};
    if (pointerEvent(index, element, name, event)) {
      parsed.pointer.push_back(event);
      continue;
    }
    std::string key = namedKey(name);
    if (key.empty()) {
      fail(index, element,
           "unknown key <" + std::string(name) +
               "> (known: esc space comma lt gt enter up down left right f1..f12, and the pointer's press drag "
               "release click rightclick wheel)");
    }
    parsed.keys.push_back(std::move(key));
  }
  return parsed;
}

void feed(PointerKeys& pointer, const PointerEvent& event, PointerMillis now) {
  switch (event.kind) {
    case PointerEvent::press: pointer.down(0, event.x, event.y, now); break;
    case PointerEvent::drag: pointer.move(0, event.x, event.y, now); break;
    case PointerEvent::release: pointer.up(0, event.x, event.y, now); break;
    case PointerEvent::click:
      pointer.down(0, event.x, event.y, now);
      pointer.up(0, event.x, event.y, now);
      break;
    case PointerEvent::rightclick: pointer.wayBack(); break;
    case PointerEvent::wheel: pointer.wheel(event.steps); break;
  }
}

}  // namespace

HeadlessDisplay::Script parseKeyList(std::string_view list) {
  std::vector<std::string_view> elements;
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    elements.push_back(list.substr(start, comma - start));
    if (comma == list.size()) break;
    start = comma + 1;
  }
  std::vector<Element> parsed;
  bool pointed = false;
  for (std::string_view element : elements) {
    parsed.push_back(parseElement(parsed.size(), element));
    pointed = pointed || !parsed.back().pointer.empty();
  }

  // The buffer as the run will see it: the wait takes one key (a space when element 0 has none),
  // then every pass adds its element's keys before it takes one. The pointer's keys come after
  // the element's own, as many as the buffer has room for, as a display hands them over; past the
  // list's end, elements follow until the pointer has given all its keys.
  HeadlessDisplay::Script script;
  PointerKeys pointer;
  std::size_t waiting = 0;
  for (std::size_t k = 0; k < parsed.size() || (pointed && !pointer.settled() && k < parsed.size() + 3000); ++k) {
    std::vector<std::string> keys;
    const PointerMillis now = static_cast<PointerMillis>(k) * pointerElementMillis;
    if (k < parsed.size()) {
      keys = std::move(parsed[k].keys);
      if (waiting + keys.size() > keyBufferCapacity) {
        fail(k, elements[k],
             std::to_string(waiting + keys.size()) + " keys would be waiting, the key buffer holds " +
                 std::to_string(keyBufferCapacity));
      }
      for (const PointerEvent& event : parsed[k].pointer) feed(pointer, event, now);
    }
    if (pointed) {
      const int room = keyBufferCapacity - static_cast<int>(waiting + keys.size());
      pointer.keys(now, room, k == 0, keys);
    }
    waiting += (k == 0 && keys.empty()) ? 1 : keys.size();
    if (waiting > 0) --waiting;
    script.push_back(std::move(keys));
  }
  return script;
}

}  // namespace sv
