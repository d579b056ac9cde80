#pragma once
// Numbers and text as the report's tables print them. Negative numbers take
// the typographic minus sign; a value that is not a number prints as "NaN",
// an infinity as "∞" or "−∞".
#include <string>
#include <string_view>

namespace torvale::htmlreport {

std::string fixed(double v, int decimals);      // 0.025 with 3 decimals: "0.025"
std::string significant(double v, int digits);  // %g with that many digits, "1.2 × 10⁻⁵" style exponents
std::string percent(double share, int decimals = 2);  // 0.025: "2.50 %"
std::string whole(long long n);                       // thousands apart by a thin space: "10 000"
// The shortest text that reads back as the same double (for the coefficients).
std::string exact(double v);

// The parts one after another. (GCC 12 warns of a bogus overlap inside
// chains of + that begin with a literal; appending part by part avoids it.)
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  ((s += parts), ...);
  return s;
}

// Text for HTML element content and attribute values.
std::string escaped(std::string_view text);

}  // namespace torvale::htmlreport
