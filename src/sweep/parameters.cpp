/*
 * Edits parameter text in memory: the base is cut into lines that keep their own line ends, each
 * key in turn changes or appends one line, and the lines are joined again. The settings work on
 * the same list of lines one after another, so a repeated key edits the line its earlier entry
 * wrote.
 */
#include "sweep/parameters.hpp"

#include <cstddef>

namespace torvale::sweep {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";  // UTF-8 byte-order mark

}  // namespace

std::string set_parameters(std::string_view base,
                           const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < base.size();) {
    std::size_t e = base.find('\n', p);
    e = e == std::string_view::npos ? base.size() : e + 1;
    lines.emplace_back(base.substr(p, e - p));
    p = e;
  }
  // The first line alone decides the ending, and only for text added below; an empty base gets LF.
  const bool crlf = !lines.empty() && lines.front().ends_with("\r\n");
  const std::string eol = crlf ? "\r\n" : "\n";
  for (const auto& [key, value] : values) {
    const std::string prefix = key + "=";
    bool found = false;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      std::string& line = lines[n];
      // torvale reads the first line after a byte-order mark, which stays.
      const std::size_t mark = n == 0 && line.starts_with(kMark) ? kMark.size() : 0;
      if (line.compare(mark, prefix.size(), prefix) != 0) continue;
      // The value item ends at a blank, a comma, a slash or the line end.
      std::size_t i = mark + prefix.size();
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < line.size() && std::string_view(" \t,/\r\n").find(line[j]) == std::string_view::npos) ++j;
      if (j == i)
        j = line.find_first_of("\r\n", i) == std::string::npos ? line.size() : line.find_first_of("\r\n", i);
      // Blanks between "=" and the old value go: setting eta to 3 turns "eta= 2, x" into "eta=3,
      // x".
      line = line.substr(0, mark) + prefix + value + line.substr(j);
      found = true;
      break;
    }
    if (!found) {
      // Without this a key added after an unfinished last line would be glued to it.
      if (!lines.empty() && !lines.back().ends_with('\n')) lines.back() += eol;
      lines.push_back(prefix + value + eol);
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

}  // namespace torvale::sweep
