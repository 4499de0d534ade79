// Reading the --keys list, and the check that the key buffer can take it.
#include "tools/key_list.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace sv {

namespace {

struct KeyName {
  std::string_view name;
  int code;
  bool extended;  // code 0, then this scan code
};

// F1..F10 have consecutive scan codes; F11 and F12 came later and sit elsewhere.
constexpr std::array<KeyName, 22> keyNames = {{
    {"esc", escapeKey, false}, {"space", ' ', false}, {"comma", ',', false}, {"lt", '<', false}, {"gt", '>', false},
    {"enter", 13, false},      {"up", 72, true},      {"down", 80, true},    {"left", 75, true}, {"right", 77, true},
    {"f1", 59, true},          {"f2", 60, true},      {"f3", 61, true},      {"f4", 62, true},   {"f5", 63, true},
    {"f6", 64, true},          {"f7", 65, true},      {"f8", 66, true},      {"f9", 67, true},   {"f10", 68, true},
    {"f11", 133, true},        {"f12", 134, true},
}};

// "" for a name that is not a key.
std::string namedKey(std::string_view name) {
  for (const KeyName& key : keyNames) {
    if (key.name != name) continue;
    const char code = static_cast<char>(key.code);
    return key.extended ? std::string{'\0', code} : std::string(1, code);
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
