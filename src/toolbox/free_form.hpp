#pragma once
// Reading one item of free-form input as a real: [sign] digits [. [digits]]
// or [sign] . digits, then an optional exponent introduced by E or D (either
// case) with an optional sign. Correctly rounded and locale-free.
#include <string_view>

namespace torvale::toolbox {

enum class RealItem {
  Ok,          // value holds the number (a value below the smallest double reads as zero)
  NotANumber,  // the text is not a real of that syntax
  TooLarge,    // a real beyond the largest double
};

RealItem read_real(std::string_view item, double& value);

}  // namespace torvale::toolbox
