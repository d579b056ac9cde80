// exp and pow without the errno wrapper are the C library's own doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "toolbox/libm.hpp"

namespace torvale::toolbox {
namespace {

// Both NaN, or the same bits (which tells +0 from -0).
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Runtime values only: the compiler folds std::exp and std::pow of constants itself.
std::vector<double> values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v{0.0,   -0.0,   1.0,    -1.0,  0.5,
                        2.0,   -2.0,   1e-310, 710.0, -746.0,
                        1e308, -1e308, inf,    -inf,  std::numeric_limits<double>::quiet_NaN(),
                        0.36,  -0.64,  3.0};
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 20000; ++i) v.push_back(std::ldexp(unit(gen), static_cast<int>(gen() % 24) - 12));
  return v;
}

TEST(LibraryKernels, ExpAndPowGiveTheLibrarysDoublesEverywhere) {
  const std::vector<double> v = values();
  long long differ = 0;
  for (const double x : v) differ += !same(libm::exp(x), std::exp(x));
  // Bases of every sign and size against the model's exponents and the specials.
  const std::vector<double> exponents{
      -2.0, -0.5, 0.36, -0.64, 1.0 / 3.0, 0.0, 3.0, -1e308, std::numeric_limits<double>::infinity()};
  for (const double x : v)
    for (const double y : exponents) differ += !same(libm::pow(x, y), std::pow(x, y));
  for (std::size_t i = 0; i + 1 < v.size(); i += 2)
    differ += !same(libm::pow(v[i], v[i + 1]), std::pow(v[i], v[i + 1]));
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace torvale::toolbox
