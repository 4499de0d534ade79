// Reading an object file strictly: everything the viewer, which reads leniently on purpose, would
// take otherwise than a person meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sv::plgconvert {

struct Finding {
  int line = 0;  // counted from 1
  std::string message;
};

// Findings in the order of their lines; none for a file the viewer reads as written.
std::vector<Finding> checkPlgText(std::string_view text);

}  // namespace sv::plgconvert
