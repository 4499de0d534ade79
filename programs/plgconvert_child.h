// plgconvert run as a child that writes a model's object text to a pipe: the programs read any
// model without linking the import library, and whatever the model does to the import ends in
// the child.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sv {

// The most object text taken from the child: well over what plgconvert writes for its largest
// object (32 767 points and faces, about 2.5 MB).
inline constexpr std::size_t maxImportText = 16u << 20;
// The most of its messages kept; past it they are dropped, the child is not held up.
inline constexpr std::size_t maxImportMessages = 64u << 10;

// plgconvert beside the running program (found from /proc/self/exe, never on PATH), or "" when
// there is none: installed with the programs in bin/, or built beside them in the build tree.
std::string plgconvertBeside();
// The folder the running program lies in.
std::string programFolder();

struct ImportOutput {
  std::string objectText;             // the object file's text, as plgconvert --out FILE writes it
  std::vector<std::string> messages;  // the lines plgconvert wrote to standard error
};

// Runs plgconvert MODEL --out - with its default settings, in a session of its own (no terminal to
// read or signal), standard input /dev/null. look is called at least every fileLookInterval while
// it runs, and tell with each message line as it comes; what either throws kills the child. A child that fails, is
// killed or writes more than maxImportText throws PlatformError (cannotImport) naming model, with plgconvert's messages
// as its notes.
ImportOutput runPlgconvert(const std::string& plgconvert, const std::string& model, const std::function<void()>& look,
                           const std::function<void(const std::string&)>& tell);

}  // namespace sv
