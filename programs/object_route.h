// Which reading a file given to a program gets: the object reader's alone, or plgconvert's import
// first. The import's extensions are those of the import library this build was made with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sv {

enum class ObjectRoute { plgText, import };

// A .plg (any case) and a name with no extension the import knows are read as PLG text; any other
// name goes through the import, whatever the file holds.
ObjectRoute routeOf(const std::string& fileName);

// The extensions the import reads, lower case, without the dot.
const std::vector<std::string>& importExtensions();
// Whether this build has plgconvert (the import libraries were found).
bool importBuilt();

// What the first bytes of a file read as PLG text show it to be, when that is plainly not PLG text
// ("a GLB model", "binary data"); "" when it may be PLG text.
std::string notPlgText(std::string_view firstBytes);

// The lines, each begun with program, for a model that cannot be read here: this build has no
// import (importBuilt false), or plgconvert is not beside the program (where: its folder).
std::string cannotImportHere(const std::string& program, const std::string& fileName, bool built,
                             const std::string& where);

// The lines for a file read as PLG text that holds what notPlgText found (what).
std::string notPlgTextHint(const std::string& program, const std::string& fileName, const std::string& what);

}  // namespace sv
