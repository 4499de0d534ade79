// What TERM says about the terminal: the display needs cursor movement and colours, and a terminal
// without them gets a message instead of escape sequences it would print as garbage.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// The number of colours a compiled terminfo entry states (its "colors"), -1 when it states none;
// nothing when the bytes are no terminfo entry.
std::optional<int> terminfoColours(std::string_view entry);

// Where terminfo entries are looked for, in order: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, and
// the system's directories.
std::vector<std::string> terminfoDirectories();

// Empty when the display can run on the terminal named term (nullptr when TERM is unset), else why
// not. An entry that cannot be found is taken to be a colour terminal: many hosts reached over SSH
// lack the entries of newer terminals that all speak the same sequences.
std::string terminalUnfit(const char* term, const std::vector<std::string>& directories);

}  // namespace sv
