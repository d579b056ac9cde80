#include "toolbox/free_form.hpp"

#include <charconv>
#include <cstdint>
#include <string>

namespace torvale::toolbox {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a real out of the range of doubles: true when it lies above the
// largest, false when it lies below the smallest. mantissa is the checked
// digit text with its point, exponent the exponent's digits. The number is at
// least 1 exactly when the exponent plus the decimal order of the leading
// non-zero digit is at least 0. That order is bounded by the text's length,
// so an exponent of more than 18 digits decides by its sign alone.
bool beyond_largest(std::string_view mantissa, bool exp_negative, std::string_view exponent) {
  const std::size_t point = mantissa.find('.');
  const std::int64_t int_digits =
      static_cast<std::int64_t>(point == std::string_view::npos ? mantissa.size() : point);
  const std::size_t leading = mantissa.find_first_not_of("0.");
  if (leading == std::string_view::npos) return false;  // zero
  const std::int64_t position = static_cast<std::int64_t>(leading) + 1 - (point < leading ? 1 : 0);
  const std::int64_t lead = int_digits - position;  // decimal order of the leading digit
  const std::size_t first = exponent.find_first_not_of('0');
  if (first == std::string_view::npos) return lead >= 0;
  const std::string_view digits = exponent.substr(first);
  if (digits.size() > 18) return !exp_negative;
  std::int64_t e = 0;
  for (const char c : digits) e = 10 * e + (c - '0');
  if (exp_negative) e = -e;
  return e + lead >= 0;
}

}  // namespace

RealItem read_real(std::string_view item, double& value) {
  std::size_t i = 0;
  if (item.empty()) return RealItem::NotANumber;
  const bool negative = item[0] == '-';
  if (item[0] == '+' || item[0] == '-') i = 1;
  const std::size_t mant_begin = i;
  std::size_t digits = 0;
  while (i < item.size() && is_digit(item[i])) ++i, ++digits;
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && is_digit(item[i])) ++i, ++digits;
  }
  const std::string_view mantissa = item.substr(mant_begin, i - mant_begin);
  if (digits == 0) return RealItem::NotANumber;
  bool exp_negative = false;
  std::string_view exponent;
  if (i < item.size()) {
    const char c = item[i];
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return RealItem::NotANumber;
    ++i;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) exp_negative = item[i++] == '-';
    exponent = item.substr(i);
    if (exponent.empty()) return RealItem::NotANumber;
    for (const char d : exponent)
      if (!is_digit(d)) return RealItem::NotANumber;
  }

  // from_chars reads E but not D, and no leading plus sign.
  std::string text;
  text.reserve(item.size() + 1);
  if (negative) text += '-';
  text.append(mantissa);
  if (!exponent.empty()) {
    text += exp_negative ? "e-" : "e";
    text.append(exponent);
  }
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    if (beyond_largest(mantissa, exp_negative, exponent)) return RealItem::TooLarge;
    value = negative ? -0.0 : 0.0;  // below half the smallest subnormal
    return RealItem::Ok;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return RealItem::NotANumber;
  value = v;
  return RealItem::Ok;
}

}  // namespace torvale::toolbox
