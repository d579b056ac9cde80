/*
 * Cuts the base text into lines that keep their line ends, edits or appends one line per key, and
 * joins them again. The pairs apply in order, so a later pair sees the lines an earlier one left.
 */
#include "sweep/parameters.hpp"

#include <cstddef>

namespace torvale::sweep {

std::string set_parameters(std::string_view base,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < base.size();) {
    std::size_t e = base.find('\n', p);
    e = e == std::string_view::npos ? base.size() : e + 1;
    lines.emplace_back(base.substr(p, e - p));
    p = e;
  }
  // The first line decides the line end of appended lines; an empty base gives LF.
  const bool crlf = !lines.empty() && lines.front().ends_with("\r\n");
  const std::string eol = crlf ? "\r\n" : "\n";
  for (const auto& [key, value] : values) {
    // With the "=" included, key eta does not match a line for eta2.
    const std::string prefix = key + "=";
    bool found = false;
    for (std::string& line : lines) {
      if (!line.starts_with(prefix)) continue;
      // The value item ends at a blank, a comma, a slash or the line end.
      std::size_t i = prefix.size();
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < line.size() && std::string_view(" \t,/\r\n").find(line[j]) == std::string_view::npos) ++j;
      if (j == i)
        j = line.find_first_of("\r\n", i) == std::string::npos ? line.size() : line.find_first_of("\r\n", i);
      // Blanks after "=" go too: "eta= 1, note" set to 2 becomes "eta=2, note".
      line = prefix + value + line.substr(j);
      found = true;
      break;
    }
    if (!found) {
      if (!lines.empty() && !lines.back().ends_with('\n')) lines.back() += eol;
      lines.push_back(prefix + value + eol);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace torvale::sweep
