/*
 * Checks how the program judges from TERM whether a terminal can show colours. terminfoColours
 * reads the colour count from the bytes of a compiled entry; terminalUnfit finds the entry in a
 * list of directories and returns a reason to refuse, or an empty string to go ahead. The tests
 * build entries in memory, then install them in a temporary directory, and last use those of the
 * system. An entry that is unknown or unreadable counts in the terminal's favour.
 */
#include "platform/display/terminal_type.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A compiled terminfo entry as term(5) lays it out: header, names, booleans, a pad byte to an even
// offset, then the numbers (16 or 32 bits, little-endian), and empty string sections.
std::string entry(const std::string& names, int booleans, const std::vector<std::int64_t>& numbers,
                  bool extended = false) {
  std::string bytes;
  // Writes the low byte first, whatever the host's byte order. Negative values come out in two's
  // complement: -1, the mark for an absent number, as FF FF, and -2, for a cancelled one, as FE
  // FF.
  auto put16 = [&](int value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
  };
  // Both magic numbers are octal; 01036 announces 32-bit numbers.
  put16(extended ? 01036 : 0432);
  // The size includes the zero byte that ends the names.
  put16(static_cast<int>(names.size() + 1));
  put16(booleans);
  put16(static_cast<int>(numbers.size()));
  put16(0);  // strings
  put16(0);  // string table
  bytes += names;
  bytes += '\0';
  bytes.append(static_cast<std::size_t>(booleans), '\1');
  // The header has 12 bytes, so names and booleans decide the parity: "ab" with its zero byte and
  // 4 booleans ends at 19 and needs the pad.
  if (bytes.size() % 2) bytes += '\0';
  for (std::int64_t number : numbers) {
    put16(static_cast<int>(number & 0xFFFF));
    // The high half follows the low one, so -1 fills four bytes with FF.
    if (extended) put16(static_cast<int>((number >> 16) & 0xFFFF));
  }
  return bytes;
}

// The numbers up to "colors" (index 13), with colours last.
std::vector<std::int64_t> numbersWithColours(std::int64_t colours) {
  // Thirteen absent numbers fill indexes 0 to 12, so the first push_back lands on index 13.
  std::vector<std::int64_t> numbers(13, -1);
  numbers[0] = 80;  // cols
  numbers[2] = 24;  // lines
  numbers.push_back(colours);
  numbers.push_back(64);  // pairs
  return numbers;
}

TEST(TerminfoColours, ReadsTheColourCountOfBothFormats) {
  // -1 stands for a readable entry that gives no colour count, nullopt for bytes that are no
  // complete entry. The row cut to 30 bytes ends before the count: its numbers start at byte 18,
  // which puts index 13 at byte 44.
  struct {
    const char* what;
    std::string bytes;
    std::optional<int> colours;
  } cases[] = {
      {"16-bit numbers", entry("xterm-256color|colour", 38, numbersWithColours(256)), 256},
      {"odd names and booleans: a pad byte", entry("ab", 4, numbersWithColours(8)), 8},
      {"32-bit numbers", entry("direct|24 bit", 37, numbersWithColours(0x1000000), true), 0x1000000},
      {"colours absent", entry("vt100", 36, numbersWithColours(-1)), -1},
      {"colours absent, 32-bit", entry("vt100", 36, numbersWithColours(-1), true), -1},
      {"colours cancelled", entry("mono", 2, numbersWithColours(-2)), -1},
      {"fewer numbers than colours' place", entry("dumb", 2, {80}), -1},
      {"not terminfo", std::string("\x1b[0m not an entry at all"), std::nullopt},
      {"cut short", entry("cut", 2, numbersWithColours(8)).substr(0, 30), std::nullopt},
      {"empty", std::string(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sv::terminfoColours(c.bytes), c.colours) << c.what;
  }
}

class TerminalUnfit : public ::testing::Test {
 protected:
  // The process id keeps test processes that run at the same time out of each other's directory.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("terminfo-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void install(const std::string& sub, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(dir / sub);
    // The stream is a temporary, so the file is written out and closed by the end of the
    // statement, before a lookup reads it.
    std::ofstream(dir / sub / name, std::ios::binary) << bytes;
  }
  std::string unfit(const char* term) { return sv::terminalUnfit(term, {dir.string()}); }
};

TEST_F(TerminalUnfit, NoColoursOrNoTermGetsAReason) {
  // The three numbers end at index 2, so this entry has no place for colours at all.
  install("v", "vt100", entry("vt100", 36, {80, -1, 24}));
  // Two colours still count as none, while the 8 of the xterm entry are enough.
  install("m", "mono", entry("mono", 2, numbersWithColours(2)));
  install("x", "xterm", entry("xterm", 38, numbersWithColours(8)));
  install("73", "screen", entry("screen", 38, numbersWithColours(8)));  // under the hexadecimal code of 's'
  install("b", "broken", "garbage");

  // No entry is installed for this name, so the answer comes from the name itself.
  EXPECT_EQ(unfit("dumb"), "TERM is \"dumb\": the terminal can neither move the cursor nor show colours");
  EXPECT_EQ(unfit(nullptr), "TERM is not set, so the terminal's abilities are unknown");
  EXPECT_EQ(unfit(""), "TERM is not set, so the terminal's abilities are unknown");
  EXPECT_EQ(unfit("vt100"), "TERM is \"vt100\", a terminal without colours");
  EXPECT_EQ(unfit("mono"), "TERM is \"mono\", a terminal without colours");
  EXPECT_EQ(unfit("xterm"), "");
  EXPECT_EQ(unfit("screen"), "");
  // Unknown here (an SSH host without a newer terminal's entry), or unreadable: taken as colour.
  EXPECT_EQ(unfit("xterm-kitty"), "");
  EXPECT_EQ(unfit("broken"), "");
  EXPECT_EQ(unfit("../v/vt100"), "");  // never a path
}

TEST_F(TerminalUnfit, TheFirstDirectoryWithTheEntryDecides) {
  install("v", "vt100", entry("vt100", 36, numbersWithColours(8)));  // a user's own, with colours
  const std::filesystem::path system = dir / "system";
  std::filesystem::create_directories(system / "v");
  std::ofstream(system / "v" / "vt100", std::ios::binary) << entry("vt100", 36, {80, -1, 24});
  // The same two directories are searched in both orders. The first entry found settles the
  // answer, even when a later directory holds a different one.
  EXPECT_EQ(sv::terminalUnfit("vt100", {dir.string(), system.string()}), "");
  EXPECT_EQ(sv::terminalUnfit("vt100", {system.string(), dir.string()}),
            "TERM is \"vt100\", a terminal without colours");
}

// The entries every Debian system has (ncurses-base is essential).
TEST(TerminalUnfitOnThisSystem, ShippedEntries) {
  const std::vector<std::string> directories = sv::terminfoDirectories();
  EXPECT_EQ(sv::terminalUnfit("dumb", directories),
            "TERM is \"dumb\": the terminal can neither move the cursor nor show colours");
  EXPECT_EQ(sv::terminalUnfit("xterm-256color", directories), "");
  // An entry that cannot be found would give an empty string, so this refusal also proves that the
  // lookup reaches the system's files.
  EXPECT_EQ(sv::terminalUnfit("vt100", directories), "TERM is \"vt100\", a terminal without colours");
  EXPECT_EQ(sv::terminalUnfit("xterm-mono", directories), "TERM is \"xterm-mono\", a terminal without colours");
}

}  // namespace
