#pragma once
// Reading one item of free-form input as a real: [sign] digits [. [digits]]
// or [sign] . digits, then an optional exponent introduced by E or D (either
// case) with an optional sign. Locale-free; the value is the one strtod gives
// for the same text (with the D read as E), correctly rounded however many
// digits the mantissa or the exponent has.
#include <string_view>

namespace torvale::toolbox {

enum class RealItem {
  Ok,          // value holds the number; below the smallest double it is the rounded subnormal or zero
  NotANumber,  // the text is not a real of that syntax
  TooLarge,    // a real beyond the largest double
};

RealItem read_real(std::string_view item, double& value);

}  // namespace torvale::toolbox
