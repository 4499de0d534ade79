#include "tools/key_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

namespace {

using Script = sv::HeadlessDisplay::Script;

std::string extended(int scanCode) { return sv::extendedKey(scanCode); }

struct Good {
  std::string list;
  Script script;
};

TEST(KeyListTest, ReadsGoodLists) {
  const std::string fifteen(15, 'a');
  const std::vector<Good> cases = {
      {"", {{}}},
      {"q", {{"q"}}},
      {",q", {{}, {"q"}}},
      {",qqq", {{}, {"q", "q", "q"}}},
      {",q,,w", {{}, {"q"}, {}, {"w"}}},
      {"a,b,", {{"a"}, {"b"}, {}}},
      {" x+-", {{" ", "x", "+", "-"}}},
      {"<esc>", {{"\x1b"}}},
      {"<space><comma><lt><gt><enter>", {{" ", ",", "<", ">", "\r"}}},
      {"a<esc>b", {{"a", "\x1b", "b"}}},
      // Extended keys: code 0, then the PC scan code.
      {",<up><down><left><right>", {{}, {extended(72), extended(80), extended(75), extended(77)}}},
      {",<f1><f2><f9><f10>", {{}, {extended(59), extended(60), extended(67), extended(68)}}},
      {",<f11><f12>", {{}, {extended(133), extended(134)}}},
      // Fifteen keys fit the buffer at any moment.
      {fifteen, {Script::value_type(15, "a")}},
      {"," + fifteen, {{}, Script::value_type(15, "a")}},
  };
  for (const Good& c : cases) {
    EXPECT_EQ(sv::parseKeyList(c.list), c.script) << "list \"" << c.list << "\"";
  }
}

TEST(KeyListTest, AcceptsWhatTheBufferCanHold) {
  const std::string fifteen(15, 'a');
  for (const std::string& list : {
           // The wait takes the first of element 0's keys; pass 1 adds one back.
           fifteen + ",b",
           // The space pressed for an empty element 0 is taken by the wait.
           "," + fifteen,
           // Each pass takes one key, so a full buffer drains by one per pass.
           "," + fifteen + ",b,b,b",
           "," + fifteen + ",,,,bbbb",
           // An empty buffer stays empty on passes without keys.
           ",,,,,,," + fifteen,
       }) {
    EXPECT_NO_THROW(sv::parseKeyList(list)) << "list \"" << list << "\"";
  }
}

// The pointer's events become the keys the displays make of them; the whole mapping is checked
// frame for frame in tests/e2e/pointer_capture_test.sh.
TEST(KeyListTest, TurnsPointerEventsIntoKeys) {
  const std::vector<Good> cases = {
      // A click at the prompt is its key; <down> and <up> stay the cursor keys.
      {"<click 10 10>", {{" "}}},
      {"q<click 10 10>", {{"q", " "}}},
      {",<down><up>", {{}, {extended(80), extended(72)}}},
      {",<wheel 2>,<wheel -1>", {{}, {"+", "+"}, {"-"}}},
      // The keys come after the element's own; a double click is x.
      {",a<click 5.5 6>,<click 6 6>", {{}, {"a"}, {"x"}}},
      // A press held still gives nothing, nor does its release.
      {",<press 1 1>,,<release 1 1>", {{}, {}, {}, {}}},
  };
  for (const Good& c : cases) {
    EXPECT_EQ(sv::parseKeyList(c.list), c.script) << "list \"" << c.list << "\"";
  }
}

// Keys the pointer cannot hand over yet wait for room, and elements follow the list until they are out.
TEST(KeyListTest, PointerKeysWaitForRoomInTheBuffer) {
  const Script script = sv::parseKeyList("," + std::string(14, 'c') + "<wheel 5>");
  ASSERT_EQ(script.size(), 6u);
  Script::value_type first(14, "c");
  first.push_back("+");
  EXPECT_EQ(script[1], first);
  for (std::size_t k = 2; k < 6; ++k) EXPECT_EQ(script[k], Script::value_type{"+"}) << "element " << k;
}

struct Bad {
  std::string list;
  int element;
  const char* why;  // part of the message
};

TEST(KeyListTest, RefusesBadListsNamingTheElement) {
  const std::string fifteen(15, 'a');
  const std::vector<Bad> cases = {
      {"<foo>", 0, "unknown key <foo>"},
      {",q<Esc>", 1, "unknown key <Esc>"},
      {",<>", 1, "unknown key <>"},
      {",,<f13>", 2, "unknown key <f13>"},
      {",<wheel>", 1, "<wheel N>"},
      {",<wheel 1.5>", 1, "<wheel N>"},
      {",<wheel 100>", 1, "<wheel N>"},
      {",,<press 1>", 2, "<press X Y>"},
      {",<drag 1 2 3>", 1, "<drag X Y>"},
      {",<click a 2>", 1, "<click X Y>"},
      {",<release 1e3 2>", 1, "<release X Y>"},
      {",<click 10001 0>", 1, "<click X Y>"},
      {",<move 1 2>", 1, "unknown key <move 1 2>"},
      {"<f0>", 0, "unknown key <f0>"},
      {",<esc", 1, "'<'"},
      {",,<", 2, "'<'"},
      // A comma always separates, so it cannot sit inside a name.
      {"a,<a,b>", 1, "'<'"},
      {",a>", 1, "'>'"},
      {">", 0, "'>'"},
      // Overfilling the buffer.
      {fifteen + "a", 0, "16 keys"},
      {fifteen + ",bb", 1, "16 keys"},
      {"," + fifteen + ",bb", 2, "16 keys"},
      {"," + fifteen + ",,bbb", 3, "16 keys"},
      {"," + fifteen + "," + fifteen, 2, "29 keys"},
  };
  for (const Bad& c : cases) {
    try {
      sv::parseKeyList(c.list);
      ADD_FAILURE() << "list \"" << c.list << "\" was accepted";
    } catch (const sv::UsageError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("element " + std::to_string(c.element) + " "), std::string::npos)
          << "list \"" << c.list << "\": " << message;
      EXPECT_NE(message.find(c.why), std::string::npos) << "list \"" << c.list << "\": " << message;
    }
  }
}

}  // namespace
