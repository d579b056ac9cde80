#include "toolbox/free_form.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace torvale::toolbox {
namespace {

// What strtod makes of the same text, with a D exponent read as E.
struct Strtod {
  double value;
  bool overflow;
};
Strtod strtod_of(std::string text) {
  for (char& c : text)
    if (c == 'D' || c == 'd') c = 'e';
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  return {v, errno == ERANGE && std::isinf(v)};
}

// head, n copies of digit, tail: the long tokens of the tables.
std::string digits(const char* head, std::size_t n, char digit, const char* tail) {
  std::string s(head);
  s.append(n, digit);
  return s.append(tail);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(FreeFormReal, EveryAcceptedTokenReadsAsStrtodReadsIt) {
  const std::vector<std::string> tokens = {
      "0", "-0", "+0.", ".5", "-.5e-1", "1D-8", "1.5d2", "2.5E+3", "0.1000000000000000055511151231257827",
      // Halfway between two doubles: ties to even, and just above the tie.
      "9007199254740993", "9007199254740993.000000000000000000001",
      // The edges of the doubles: largest, rounding up past it, smallest normal and subnormals.
      "1.7976931348623157e308", "1.7976931348623158e308", "2.2250738585072014e-308",
      "4.9406564584124654e-324", "2.4703282292062328e-324", "1e-310", "-1e-400",
      // Mantissas and exponents of any length, whose orders cancel.
      digits("0.", 100001, '0', "1e1000000000"), digits("1", 200000, '0', "e-1000000000"),
      digits("0.", 400, '0', "1e400"), "1e0000000000000000000000000000001", "0e99999999999999999999999999",
      "1e-99999999999999999999999999", digits("-1", 400, '0', "e-700"), digits("1", 5000, '0', "1e-5000")};
  for (const std::string& t : tokens) {
    const Strtod s = strtod_of(t);
    double v = 42.0;
    const RealItem r = read_real(t, v);
    SCOPED_TRACE(t.substr(0, 60));
    if (s.overflow) {
      EXPECT_EQ(r, RealItem::TooLarge);
    } else {
      ASSERT_EQ(r, RealItem::Ok);
      EXPECT_TRUE(same_bits(v, s.value)) << v << " vs strtod " << s.value;
    }
  }
}

TEST(FreeFormReal, BeyondTheLargestDoubleIsTooLarge) {
  for (const std::string& t : std::vector<std::string>{
           "1e309", "-1.8e308", "1D999", "1e99999999999999999999", digits("0.", 100001, '0', "1e1000000000"),
           digits("1", 400, '0', ""), digits("1", 100000, '0', "e-99000")}) {
    double v = 42.0;
    EXPECT_EQ(read_real(t, v), RealItem::TooLarge) << t.substr(0, 60);
    EXPECT_EQ(v, 42.0);
  }
}

TEST(FreeFormReal, TextOutsideTheSyntaxIsNotANumber) {
  for (const char* t : {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "--1", "1e5.0", "0x10", "inf", "nan",
                        "1 ", " 1", "1,", "1f", "1E5D2"}) {
    double v = 42.0;
    EXPECT_EQ(read_real(t, v), RealItem::NotANumber) << '"' << t << '"';
    EXPECT_EQ(v, 42.0);
  }
}

}  // namespace
}  // namespace torvale::toolbox
