#pragma once
// A line that rewrites itself with carriage returns, taken apart.
#include <string>
#include <vector>

namespace torvale::testing {

// The text between carriage returns.
inline std::vector<std::string> pieces(const std::string& out) {
  std::vector<std::string> v(1);
  for (const char c : out) {
    if (c == '\r')
      v.emplace_back();
    else
      v.back().push_back(c);
  }
  return v;
}

}  // namespace torvale::testing
