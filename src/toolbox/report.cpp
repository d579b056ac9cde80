#include "toolbox/report.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace torvale::report {
namespace {

// Digits are produced by std::to_chars: locale-free (a console that sets a
// locale cannot turn the decimal point into a comma) and correctly rounded
// from the exact binary value; an exact decimal tie rounds to even.
//
// A double has at most 1074 decimals and 767 significant digits in its exact
// expansion; beyond those every digit is zero, so longer requests are met by
// converting at the cap and padding with zeros, which keeps the buffer fixed.
constexpr int kMaxFixedDecimals = 1074;
constexpr int kMaxSigDigits = 767;
constexpr int kDigitBuffer = 1400;  // 309 integer digits + point + 1074 decimals, with room

void fill(char* out, int w, char c) { std::memset(out, c, static_cast<std::size_t>(w)); }

// Writes text right-justified in w positions; asterisks if it is longer.
void put_right(char* out, int w, const char* text, int n) {
  if (n > w) {
    fill(out, w, '*');
    return;
  }
  fill(out, w - n, ' ');
  std::memcpy(out + (w - n), text, static_cast<std::size_t>(n));
}

// Blanks up to the number, then its sign and a leading 0 where they go;
// returns where the digits start.
char* field_start(char* out, int w, int len, bool negative, bool lead_zero) {
  const int total = len + (lead_zero ? 1 : 0);
  fill(out, w - total, ' ');
  char* p = out + (w - total);
  if (negative) *p++ = '-';
  if (lead_zero) *p++ = '0';
  return p;
}

// NaN and infinities have no digits to show: "NaN", "Inf", "-Inf".
bool put_special(char* out, int w, double value) {
  if (std::isnan(value)) {
    put_right(out, w, "NaN", 3);
    return true;
  }
  if (std::isinf(value)) {
    if (value < 0)
      put_right(out, w, "-Inf", 4);
    else
      put_right(out, w, "Inf", 3);
    return true;
  }
  return false;
}

// Appends a sign and n digits of a non-negative magnitude, zero-padded on the left.
char* put_padded(char* p, int magnitude, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return p + n;
}

int digit_count(int magnitude) {
  int n = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++n;
  }
  return n;
}

}  // namespace

void putI(char* out, int w, long long value) {
  if (w <= 0) return;
  // Unsigned magnitude so that the most negative value has one too.
  unsigned long long m =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (value < 0) *--p = '-';
  put_right(out, w, p, static_cast<int>(end - p));
}

void putF(char* out, int w, int d, double value) {
  if (w <= 0) return;
  if (put_special(out, w, value)) return;
  if (d < 0 || d + 1 > w) {  // not even the point and the decimals fit
    fill(out, w, '*');
    return;
  }

  const bool negative = value < 0;  // -0.0 is not negative; -0.001 in F6.2 is " -0.00"
  const int conv = d < kMaxFixedDecimals ? d : kMaxFixedDecimals;
  char buf[kDigitBuffer];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, conv);
  const int n = static_cast<int>(r.ptr - buf);
  const int pad = d - conv;

  // buf holds "ddd.fff" (or "ddd" when d is 0); a rounded magnitude below 1
  // shows as "0.fff", its 0 being the optional leading zero.
  const bool zero_int = buf[0] == '0';
  const int int_digits = zero_int ? 0 : (d == 0 ? n : n - conv - 1);
  const int len = (negative ? 1 : 0) + int_digits + 1 + d;
  if (len > w) {
    fill(out, w, '*');
    return;
  }
  // With a free position left, a 0 goes before the point; counting the minus
  // sign in len means a negative value gives its single free position to the sign.
  const bool lead_zero = zero_int && len < w;
  char* p = field_start(out, w, len, negative, lead_zero);
  if (int_digits > 0) {
    std::memcpy(p, buf, static_cast<std::size_t>(int_digits));
    p += int_digits;
  }
  *p++ = '.';
  if (conv > 0) {
    std::memcpy(p, buf + n - conv, static_cast<std::size_t>(conv));
    p += conv;
  }
  fill(p, pad, '0');
}

void putE(char* out, int w, int d, int e, double value) {
  if (w <= 0) return;
  if (put_special(out, w, value)) return;
  const int exp_len = e > 0 ? e + 2 : 4;  // "E+ee..." or "E+dd" / "+ddd"
  if (d < 1 || e < 0 || d + 1 + exp_len > w) {
    fill(out, w, '*');
    return;
  }

  const bool negative = value < 0;
  const int conv = d < kMaxSigDigits ? d : kMaxSigDigits;
  char buf[kDigitBuffer];
  int exponent = 0;  // of the form 0.d1d2...dd
  char digits[kMaxSigDigits];
  if (value == 0.0) {
    std::memset(digits, '0', static_cast<std::size_t>(conv));
  } else {
    // to_chars gives d1.d2...ddE+xx with any rounding carry already applied
    // (0.9999 to three digits is 1.00e+00), so the 0.d1... exponent is xx + 1.
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, conv - 1);
    const char* ep = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(r.ptr - buf)));
    digits[0] = buf[0];
    if (conv > 1) std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(conv - 1));
    int x = 0;
    for (const char* q = ep + 2; q < r.ptr; ++q) x = 10 * x + (*q - '0');
    exponent = (ep[1] == '-' ? -x : x) + 1;
  }

  const int mag = exponent < 0 ? -exponent : exponent;
  const int need = digit_count(mag);
  if (e > 0 ? need > e : need > 3) {
    fill(out, w, '*');
    return;
  }
  const int len = (negative ? 1 : 0) + 1 + d + exp_len;
  if (len > w) {
    fill(out, w, '*');
    return;
  }
  const bool lead_zero = len < w;
  char* p = field_start(out, w, len, negative, lead_zero);
  *p++ = '.';
  std::memcpy(p, digits, static_cast<std::size_t>(conv));
  p += conv;
  fill(p, d - conv, '0');
  p += d - conv;
  const char sign = exponent < 0 ? '-' : '+';
  if (e > 0) {
    *p++ = 'E';
    *p++ = sign;
    put_padded(p, mag, e);
  } else if (mag <= 99) {
    *p++ = 'E';
    *p++ = sign;
    put_padded(p, mag, 2);
  } else {  // three exponent digits take the place of the letter
    *p++ = sign;
    put_padded(p, mag, 3);
  }
}

namespace {

// A field of w characters filled by put(out).
template <class Put>
std::string field(int w, Put put) {
  if (w <= 0) return {};
  std::string s(static_cast<std::size_t>(w), ' ');
  put(s.data());
  return s;
}

}  // namespace

std::string A(std::string_view text) { return std::string(text); }

std::string A(int w, std::string_view text) {
  if (w <= 0) return {};
  const auto n = static_cast<std::size_t>(w);
  if (text.size() >= n) return std::string(text.substr(0, n));
  return std::string(n - text.size(), ' ') + std::string(text);
}

std::string I(int w, long long value) {
  return field(w, [&](char* out) { putI(out, w, value); });
}

std::string L(int w, bool value) {
  if (w <= 0) return {};
  std::string s(static_cast<std::size_t>(w), ' ');
  s.back() = value ? 'T' : 'F';
  return s;
}

std::string F(int w, int d, double value) {
  return field(w, [&](char* out) { putF(out, w, d, value); });
}

std::string E(int w, int d, double value) { return E(w, d, 0, value); }

std::string E(int w, int d, int e, double value) {
  return field(w, [&](char* out) { putE(out, w, d, e, value); });
}

std::vector<std::string> repeat(int count, RealField field, std::span<const double> values) {
  if (count < 1) throw std::invalid_argument("report::repeat: the repeat count must be at least 1");
  std::vector<std::string> lines;
  if (values.empty()) {  // a write of an empty list still ends one (empty) line
    lines.emplace_back();
    return lines;
  }
  const int w = field.w > 0 ? field.w : 0;
  std::size_t i = 0;
  while (i < values.size()) {
    const std::size_t left = values.size() - i;
    const std::size_t k = left < static_cast<std::size_t>(count) ? left : static_cast<std::size_t>(count);
    std::string line(k * static_cast<std::size_t>(w), ' ');
    for (std::size_t j = 0; j < k; ++j, ++i) {
      char* out = line.data() + j * static_cast<std::size_t>(w);
      if (field.kind == Kind::F)
        putF(out, w, field.d, values[i]);
      else
        putE(out, w, field.d, field.e, values[i]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string free_form(std::string_view text) {
  std::string s(" ");
  s += text;
  return s;
}

}  // namespace torvale::report
