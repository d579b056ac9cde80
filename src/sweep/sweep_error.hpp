#pragma once
// An error that stops torvale-sweep: a bad sweep file or command line, a
// folder it may not write, an engine that cannot start. The message is one
// line; main() prints it and exits with status 1.
#include <stdexcept>
#include <string>

namespace torvale::sweep {

class SweepError : public std::runtime_error {
 public:
  explicit SweepError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace torvale::sweep
