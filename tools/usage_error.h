// The tools' one error for a command line they cannot act on: the message says what is wrong, and
// the tool prints it with its usage and exits with status 2.
#pragma once

#include <stdexcept>

namespace sv {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sv
