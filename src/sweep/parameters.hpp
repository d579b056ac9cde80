#pragma once
// Parameters.txt of one point: the base file with the swept settings set.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvale::sweep {

// In the first line that starts with "key=" (the line torvale reads, the
// first line after a byte-order mark too), the value item is replaced and the
// text after it kept; a key without such a
// line is added at the end. Line ends (LF or CR LF) stay as they were.
std::string set_parameters(std::string_view base,
                           const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace torvale::sweep
