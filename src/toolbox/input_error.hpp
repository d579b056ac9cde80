#pragma once
// A run-stopping input error: bad settings, a file that cannot be read or
// written. The message is one line naming the file, the setting or line, and
// the offending text; main() prints it to standard error and exits with 1.
#include <stdexcept>
#include <string>

namespace torvale {

class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace torvale
