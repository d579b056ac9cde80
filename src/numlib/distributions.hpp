#pragma once
// Probability functions and constants.
#include <string_view>

namespace torvale::numlib {

double DNORDF(double x);               // standard normal distribution function
double DCHIIN(double p, double df);    // chi-square quantile: F(x; df) = p
double DCONST(std::string_view name);  // "pi" gives pi; an unknown name gives NaN
bool NANTEST(double x);                // x is not a number

}  // namespace torvale::numlib
