// The object file as text: its lines and fields as a person reads them, and its numbers read strictly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::plgconvert {

// The lines as the viewer's file reader ends them: at LF, CR LF or a lone CR. A final line end
// starts no further line.
std::vector<std::string_view> splitLines(std::string_view text);

// The fields a person sees: text between runs of blanks and tabs.
std::vector<std::string_view> splitFields(std::string_view line);

// The whole field as a decimal number, in the reader's grammar (optional sign, digits with an
// optional point, optional exponent with digits) and nothing else; nothing when it is not one.
std::optional<double> strictNumber(std::string_view field);

// A whole number held exactly by a double; nothing otherwise.
std::optional<long long> wholeNumber(double value);

// The whole file; throws ConvertError naming it when it cannot be read.
std::string readWholeFile(const std::string& path);

}  // namespace sv::plgconvert
