#include "toolbox/printable.hpp"

#include <cstdint>

namespace torvale::toolbox {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void hex_escape(std::string& out, unsigned char b) {
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 0xf];
}

bool continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// Length of the well-formed UTF-8 sequence of two to four bytes at text[i]
// (no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  const std::size_t left = text.size() - i;
  const unsigned char b0 = at(0);
  // Lead bytes 0xc0 and 0xc1 could only begin overlong forms, so the range starts at 0xc2; a stray
  // continuation byte matches no range and gives 0.
  if (b0 >= 0xc2 && b0 <= 0xdf) return left >= 2 && continuation(at(1)) ? 2 : 0;
  if (b0 >= 0xe0 && b0 <= 0xef) {
    if (left < 3 || !continuation(at(1)) || !continuation(at(2))) return 0;
    if (b0 == 0xe0 && at(1) < 0xa0) return 0;   // overlong
    if (b0 == 0xed && at(1) >= 0xa0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xf0 && b0 <= 0xf4) {
    if (left < 4 || !continuation(at(1)) || !continuation(at(2)) || !continuation(at(3))) return 0;
    if (b0 == 0xf0 && at(1) < 0x90) return 0;   // overlong
    if (b0 == 0xf4 && at(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

std::uint32_t code_point(std::string_view s, std::size_t n) {
  std::uint32_t cp = static_cast<unsigned char>(s[0]) & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3f);
  return cp;
}

// Characters that reorder the text around them (a file name with U+202E
// shows its end backwards) or end a line on some terminals.
bool reorders_or_breaks(std::uint32_t cp) {
  return cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// The escapes common to in_quotes and one_line; quotes: the backslash and the
// quote escaped too.
void escape_into(std::string& out, std::string_view shown, bool quotes) {
  for (std::size_t i = 0; i < shown.size();) {
    const auto b = static_cast<unsigned char>(shown[i]);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7f)
        hex_escape(out, b);
      else if (quotes && (b == '\\' || b == '"'))
        (out += '\\') += static_cast<char>(b);
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    const std::size_t n = utf8_length(shown, i);
    // C1 controls (U+0080 to U+009F) act as escape sequences on some terminals.
    if (n == 0 || (b == 0xc2 && static_cast<unsigned char>(shown[i + 1]) < 0xa0)) {
      const std::size_t bytes = n == 0 ? 1 : n;
      for (std::size_t k = 0; k < bytes; ++k) hex_escape(out, static_cast<unsigned char>(shown[i + k]));
      i += bytes;
      continue;
    }
    const std::uint32_t cp = code_point(shown.substr(i, n), n);
    if (reorders_or_breaks(cp)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xf];
    } else {
      out.append(shown.substr(i, n));
    }
    i += n;
  }
}

}  // namespace

std::string in_quotes(std::string_view text) {
  const std::string_view shown = text.substr(0, kShownBytes);
  std::string out("\"");
  out.reserve(shown.size() + 32);
  escape_into(out, shown, true);
  out += '"';
  if (shown.size() < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  escape_into(out, text, false);
  return out;
}

}  // namespace torvale::toolbox
