// Reading the --keys list, and the check that the key buffer can take it.
#include "tools/key_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/machine.h"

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

std::vector<std::string> parseElement(std::size_t index, std::string_view element) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < element.size(); ++i) {
    const char c = element[i];
    if (c == '>') fail(index, element, "a bare '>' (write <gt>)");
    if (c != '<') {
      keys.emplace_back(1, c);
      continue;
    }
    const std::size_t close = element.find('>', i + 1);
    if (close == std::string_view::npos) fail(index, element, "'<' without its '>' (write <lt> for the key)");
    const std::string_view name = element.substr(i + 1, close - i - 1);
    std::string key = namedKey(name);
    if (key.empty()) {
      fail(index, element,
           "unknown key <" + std::string(name) + "> (known: esc space comma lt gt enter up down left right f1..f12)");
    }
    keys.push_back(std::move(key));
    i = close;
  }
  return keys;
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
  HeadlessDisplay::Script script;
  for (std::string_view element : elements) script.push_back(parseElement(script.size(), element));

  // The buffer as the run will see it: the wait takes one key (a space when element 0 has none),
  // then every pass adds its element's keys before it takes one.
  std::size_t waiting = 0;
  for (std::size_t k = 0; k < script.size(); ++k) {
    waiting += (k == 0 && script[0].empty()) ? 1 : script[k].size();
    if (waiting > keyBufferCapacity) {
      fail(k, elements[k],
           std::to_string(waiting) + " keys would be waiting, the key buffer holds " +
               std::to_string(keyBufferCapacity));
    }
    if (waiting > 0) --waiting;
  }
  return script;
}

}  // namespace sv
