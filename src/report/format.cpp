/*
 * Turns numbers into UTF-8 text for the report. Each function for doubles deals with NaN and
 * infinities first, so the library's own spellings of them do not reach the page. Rounding is left
 * to snprintf, and the result is then typeset; exact skips that step and keeps the plain ASCII
 * minus.
 */
#include "report/format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plot/inline_svg.hpp"

namespace torvale::htmlreport {

namespace {

// A string and not a char, since the sign takes several bytes in UTF-8.
constexpr const char* kMinus = "\u2212";

// Non-finite values in words, or nothing for a finite one.
std::string nonfinite(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "\u221e" : std::string(kMinus) + "\u221e";
  return "";
}

// The minus sign of printf's text typeset.
std::string typeset(std::string s) {
  if (!s.empty() && s[0] == '-') s.replace(0, 1, kMinus);
  return s;
}

std::string superscript(int n) {
  static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                       "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string out = n < 0 ? "\u207b" : "";
  const std::string d = std::to_string(std::abs(n));
  for (char c : d) out += digits[c - '0'];
  return out;
}

}  // namespace

std::string fixed(double v, int decimals) {
  if (!std::isfinite(v)) return nonfinite(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return typeset(buf);
}

std::string significant(double v, int digits) {
  if (!std::isfinite(v)) return nonfinite(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  std::string s = buf;
  const std::size_t e = s.find('e');
  if (e == std::string::npos) return typeset(s);
  // atoi drops the plus sign and leading zeros: 1.2e-05 yields -5, which is printed as a
  // superscript after the 10.
  const int exponent = std::atoi(s.c_str() + e + 1);
  return typeset(s.substr(0, e)) + " \u00d7 10" + superscript(exponent);
}

std::string percent(double share, int decimals) { return fixed(100.0 * share, decimals) + "\u2009%"; }

std::string whole(long long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A space goes in where the digits left are a multiple of three, so 12345 splits after the 2;
    // four-digit numbers such as 9999 stay unbroken.
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits.size() > 4) out += "\u2009";
    out += digits[i];
  }
  return n < 0 ? kMinus + out : out;
}

std::string exact(double v) {
  if (!std::isfinite(v)) return nonfinite(v);
  char buf[32];
  // The shortest form of a double needs at most 24 characters, so the buffer is large enough.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string escaped(std::string_view text) { return plot::escape_html(text); }

}  // namespace torvale::htmlreport
