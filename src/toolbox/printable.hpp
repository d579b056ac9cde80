#pragma once
// Offending input shown in an error line. Whatever bytes a file holds, the
// line stays one line of plain text on a terminal: no escape sequence can run
// and no NUL byte can cut it short.
#include <cstddef>
#include <string>
#include <string_view>

namespace torvale::toolbox {

// The longest part of a text that an error line shows.
inline constexpr std::size_t kShownBytes = 256;

// text in double quotes, with control characters (C0, DEL, C1), bytes that are
// not well-formed UTF-8, the backslash and the quote written as escapes (\x1b,
// \\, \"), and the characters that reorder or break a line on a terminal
// (bidirectional controls such as U+202E, the line and paragraph separators)
// as \u202e; other UTF-8 characters stay as they are. A text longer than
// kShownBytes is shown up to there and followed by its length:
//   "0.000000 ... 000"... (100013 bytes)
std::string in_quotes(std::string_view text);

// A whole message made safe for one line of a terminal: the same escapes as
// in_quotes for control characters, bytes that are not UTF-8 and the
// reordering characters, but backslashes and quotes kept, no quotes added and
// nothing cut. Text that in_quotes wrote passes through unchanged.
std::string one_line(std::string_view text);

}  // namespace torvale::toolbox
