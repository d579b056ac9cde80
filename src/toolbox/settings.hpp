#pragma once
// Readers of named-value settings files (name=value lines). Each call opens,
// scans and closes the file; the first matching line counts.
#include <cstdint>
#include <string_view>

namespace torvale::toolbox {

// The modal message box of the readers. The console layer implements it: in
// a terminal a box captioned "Error" that waits for OK, otherwise a line on
// standard error.
class MessageBox {
 public:
  virtual ~MessageBox() = default;
  virtual void show(std::string_view caption, std::string_view text) = 0;
};

// What a lookup met: the name with a value, the name with an empty item (the
// value unchanged), no line of the name, or a file that cannot be opened.
enum class Lookup { Found, Empty, Missing, NoFile };

// Found: the value read (unchanged for an empty item). Missing name: -1.0 /
// -1 / true and a message. File not readable: "File not found", value kept.
// A value that cannot be converted, or a value text with no item, throws
// InputError naming the file, the setting and the text, e.g.
//   Parameters.txt: setting nobs: "1.5" is not an integer
//   Parameters.txt: setting sigma: no value after "="
// as does a failure to read the file's lines. An integer outside 32 bits and
// a real beyond the largest double are conversion errors; a real below the
// smallest double reads as strtod reads it (a subnormal or zero). The text in
// quotes is shown with control bytes escaped (toolbox/printable.hpp). A tab
// counts as a blank, a CR before the line end (files written on Windows) is
// not part of the line, and a UTF-8 byte-order mark at the start of the file
// is not part of the first line.
Lookup GETD(std::string_view name, std::string_view file, double& value, MessageBox& box);
Lookup GETI(std::string_view name, std::string_view file, std::int32_t& value, MessageBox& box);
Lookup GETL(std::string_view name, std::string_view file, bool& value, MessageBox& box);

}  // namespace torvale::toolbox
