// Reading the colour count out of a compiled terminfo entry (the format of term(5)).
#include "platform/display/terminal_type.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace sv {
namespace {

// Decides from the name in TERM whether a terminal can show the display. The check walks the given
// directories, reads the first entry file that opens under each, and picks one number out of its
// binary layout. The first entry that parses settles the answer; when none does, the terminal is
// accepted. An empty string means no objection, any other text is the message for the user.
constexpr int legacyMagic = 0432;         // numbers of 16 bits
constexpr int extendedMagic = 01036;      // numbers of 32 bits
constexpr std::size_t coloursIndex = 13;  // "colors" among the numeric capabilities
constexpr std::size_t headerBytes = 12;

// The unsigned casts stop bytes from 0x80 up from turning negative, so the result is 0 to 65535.
// The caller makes sure that at + 1 is inside the entry.
int littleShort(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::optional<std::string> readEntry(const std::string& directory, const std::string& term) {
  // Entries sit under their first character, or its hexadecimal code on some systems.
  static constexpr char hex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  // For "xterm" this tries x/xterm, then 78/xterm. The name must not be empty.
  for (const std::string& sub : {std::string(1, term[0]), std::string{hex[first >> 4], hex[first & 15]}}) {
    std::ifstream in(directory + "/" + sub + "/" + term, std::ios::binary);
    if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> terminfoColours(std::string_view entry) {
  if (entry.size() < headerBytes) return std::nullopt;
  const int magic = littleShort(entry, 0);
  if (magic != legacyMagic && magic != extendedMagic) return std::nullopt;
  const std::size_t namesBytes = static_cast<std::size_t>(littleShort(entry, 2));
  const std::size_t booleans = static_cast<std::size_t>(littleShort(entry, 4));
  const std::size_t numbers = static_cast<std::size_t>(littleShort(entry, 6));
  const std::size_t numberBytes = magic == extendedMagic ? 4 : 2;
  // With 37 bytes of names and 38 booleans this is 87, evened to 88; the colours then sit at 114
  // with 16-bit numbers and at 140 with 32-bit ones.
  std::size_t at = headerBytes + namesBytes + booleans;
  at += at % 2;  // the numbers start on an even byte
  // A shorter table is still a valid entry that leaves the colours unstated, hence -1 and not
  // nullopt.
  if (numbers <= coloursIndex) return -1;
  at += coloursIndex * numberBytes;
  if (at + numberBytes > entry.size()) return std::nullopt;
  std::int64_t value = littleShort(entry, at);
  if (numberBytes == 4) value |= static_cast<std::int64_t>(littleShort(entry, at + 2)) << 16;
  // The value was assembled unsigned, so the negative markers show up as the two highest values of
  // their width.
  const std::int64_t absent = numberBytes == 4 ? 0xFFFFFFFF : 0xFFFF;  // -1; -2 is cancelled
  if (value == absent || value == absent - 1) return -1;
  return static_cast<int>(value);
}

std::vector<std::string> terminfoDirectories() {
  std::vector<std::string> directories;
  if (const char* own = std::getenv("TERMINFO"); own && *own) directories.emplace_back(own);
  if (const char* home = std::getenv("HOME"); home && *home) directories.push_back(std::string(home) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string_view rest = list;
    for (;;) {
      const std::size_t colon = rest.find(':');
      // Empty elements are skipped, so "a::b" gives a and b; without a colon, substr takes all
      // that is left.
      if (!rest.substr(0, colon).empty()) directories.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"}) {
    directories.emplace_back(system);
  }
  return directories;
}

std::string terminalUnfit(const char* term, const std::vector<std::string>& directories) {
  if (!term || !*term) return "TERM is not set, so the terminal's abilities are unknown";
  const std::string name = term;
  if (name == "dumb") return "TERM is \"dumb\": the terminal can neither move the cursor nor show colours";
  // The name becomes part of a file path, so one that could lead elsewhere is never looked up and
  // raises no objection.
  if (name.find('/') != std::string::npos || name[0] == '.') return {};
  for (const std::string& directory : directories) {
    const std::optional<std::string> entry = readEntry(directory, name);
    if (!entry) continue;
    const std::optional<int> colours = terminfoColours(*entry);
    // An entry that does not parse does not end the search; a later directory may hold a readable
    // one.
    if (!colours) continue;
    // This also catches -1, an entry that states no colours.
    if (*colours < 8) return "TERM is \"" + name + "\", a terminal without colours";
    return {};
  }
  return {};
}

}  // namespace sv
