#include "toolbox/free_form.hpp"

#include <charconv>
#include <string>

namespace torvale::toolbox {

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

RealItem read_real(std::string_view item, double& value) {
  std::size_t i = 0;
  if (item.empty()) return RealItem::NotANumber;
  const bool negative = item[0] == '-';
  if (item[0] == '+' || item[0] == '-') i = 1;
  const std::size_t mant_begin = i;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < item.size() && is_digit(item[i])) ++i, ++int_digits;
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && is_digit(item[i])) ++i, ++frac_digits;
  }
  const std::size_t mant_end = i;
  if (int_digits + frac_digits == 0) return RealItem::NotANumber;
  long exp10 = 0;
  if (i < item.size()) {
    const char c = item[i];
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return RealItem::NotANumber;
    ++i;
    bool exp_negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) exp_negative = item[i++] == '-';
    if (i == item.size()) return RealItem::NotANumber;
    for (; i < item.size(); ++i) {
      if (!is_digit(item[i])) return RealItem::NotANumber;
      if (exp10 < 100000) exp10 = 10 * exp10 + (item[i] - '0');
    }
    if (exp_negative) exp10 = -exp10;
  }

  // from_chars reads E but not D, and no leading plus sign.
  std::string text;
  text.reserve(item.size() + 1);
  if (negative) text += '-';
  text.append(item.substr(mant_begin, mant_end - mant_begin));
  if (mant_end < item.size()) {
    text += 'e';
    text.append(item.substr(mant_end + 1));
  }
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Decimal order of the leading non-zero digit tells overflow from underflow.
    long order = exp10;
    std::size_t pos = 0;
    bool nonzero = false;
    for (std::size_t k = mant_begin; k < mant_end; ++k) {
      if (item[k] == '.') continue;
      ++pos;
      if (item[k] != '0') {
        nonzero = true;
        break;
      }
    }
    if (nonzero) order += static_cast<long>(int_digits) - static_cast<long>(pos);
    if (nonzero && order >= 0) return RealItem::TooLarge;
    value = negative ? -0.0 : 0.0;  // below the smallest double: it reads as zero
    return RealItem::Ok;
  }
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return RealItem::NotANumber;
  value = v;
  return RealItem::Ok;
}

}  // namespace torvale::toolbox
