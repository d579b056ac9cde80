#include "toolbox/report.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvale::report {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FixedCase {
  int w, d;
  double value;
  const char* expected;
};

TEST(ReportFixedField, WritesSignDigitsAndOptionalLeadingZero) {
  const FixedCase cases[] = {
      {10, 6, 0.5, "  0.500000"},
      {6, 2, -3.14159, " -3.14"},
      {7, 3, 0.36, "  0.360"},
      {15, 8, 1.25e-9, "     0.00000000"},
      // Below 1: the 0 only when there is a free position for it, and a
      // negative value gives its single free position to the minus sign.
      {4, 2, 0.5, "0.50"},
      {3, 2, 0.5, ".50"},
      {5, 2, -0.5, "-0.50"},
      {4, 2, -0.5, "-.50"},
      // A negative value that rounds to zero keeps its sign; negative zero is zero.
      {6, 2, -0.001, " -0.00"},
      {6, 2, -0.0, "  0.00"},
      {6, 2, 0.0, "  0.00"},
      // No decimals: the point is still written.
      {5, 0, 12.3, "  12."},
      {3, 0, 0.4, " 0."},
      // Rounding that carries into a new integer digit.
      {8, 3, 999.9996, "1000.000"},
      {6, 1, -9.96, " -10.0"},
      // Rounding is of the stored double: 2.675 is stored just below the tie.
      {6, 2, 2.675, "  2.67"},
      // Exact binary ties round to even.
      {6, 2, 0.125, "  0.12"},
      {6, 2, 0.375, "  0.38"},
      {5, 0, 12.5, "  12."},
      {5, 0, 13.5, "  14."},
      {24, 1, 1e20, " 100000000000000000000.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(F(c.w, c.d, c.value), c.expected) << "F" << c.w << "." << c.d << " of " << c.value;
}

TEST(ReportFixedField, FillsWithAsterisksWhenTheNumberDoesNotFit) {
  const FixedCase cases[] = {
      {3, 1, 12.5, "***"},
      {6, 2, 1000.0, "******"},
      {3, 2, -0.5, "***"},
      {7, 3, 999.9996, "*******"},  // fits only before rounding
      {10, 6, 1e300, "**********"},
      {10, 6, -1e300, "**********"},
      {2, 2, 0.0, "**"},  // the point and two decimals need three positions
  };
  for (const auto& c : cases)
    EXPECT_EQ(F(c.w, c.d, c.value), c.expected) << "F" << c.w << "." << c.d << " of " << c.value;
}

TEST(ReportFixedField, LongFieldsCarryTheExactDecimalExpansion) {
  // 0.1 is stored as 0.1000000000000000055511151231257827...
  EXPECT_EQ(F(40, 37, 0.1), " 0.1000000000000000055511151231257827021");
  // Past the last non-zero decimal of a double only zeros follow.
  const std::string s = F(1200, 1100, std::ldexp(1.0, -1074));
  ASSERT_EQ(s.size(), 1200u);
  EXPECT_EQ(s.substr(1200 - 1102, 2), "0.");
  EXPECT_EQ(s.substr(1200 - 1100 + 1073, 4), "5000");  // the 1074th decimal of 2^-1074 is a 5
  EXPECT_EQ(s.back(), '0');
}

struct ExpCase {
  int w, d, e;
  double value;
  const char* expected;
};

TEST(ReportExponentField, WritesMantissaBelowOneAndTwoDigitExponent) {
  const ExpCase cases[] = {
      {10, 3, 0, 12.5, " 0.125E+02"},   {10, 3, 0, -0.125, "-0.125E+00"},
      {9, 3, 0, -0.125, "-.125E+00"},  // no free position for the 0
      {9, 3, 0, 0.125, "0.125E+00"},    {8, 3, 0, 0.125, ".125E+00"},
      {10, 3, 0, 0.0, " 0.000E+00"},    {10, 3, 0, -0.0, " 0.000E+00"},
      {10, 3, 0, 0.9999, " 0.100E+01"},  // the rounding carries into the exponent
      {10, 3, 0, -99.96, "-0.100E+03"}, {12, 5, 0, 1.0, " 0.10000E+01"},
      {10, 2, 0, 0.125, "  0.12E+00"},  // exact tie to even
      {10, 3, 0, 1e-99, " 0.100E-98"},  {10, 3, 0, 1e-100, " 0.100E-99"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E(c.w, c.d, c.value), c.expected) << "E" << c.w << "." << c.d << " of " << c.value;
}

TEST(ReportExponentField, ThreeDigitExponentReplacesTheLetter) {
  const ExpCase cases[] = {
      {10, 3, 0, 1e99, " 0.100+100"},
      {10, 3, 0, 1e-101, " 0.100-100"},
      {10, 3, 0, -1.5e200, "-0.150+201"},
      {10, 3, 0, std::numeric_limits<double>::max(), " 0.180+309"},
      {10, 3, 0, std::ldexp(1.0, -1074), " 0.494-323"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E(c.w, c.d, c.value), c.expected) << "E" << c.w << "." << c.d << " of " << c.value;
}

TEST(ReportExponentField, ExplicitExponentWidthAlwaysHasTheLetterAndZeroPads) {
  const ExpCase cases[] = {
      {20, 4, 3, 0.5, "         0.5000E+000"},
      {20, 4, 3, -2.5e-7, "        -0.2500E-006"},
      {20, 4, 3, 1e-101, "         0.1000E-100"},
      {20, 4, 3, 0.0, "         0.0000E+000"},
      {11, 4, 1, 12.5, "  0.1250E+2"},
      {11, 4, 1, 1e10, "***********"},  // exponent 11 needs two digits
      {11, 4, 2, 1e99, "***********"},  // exponent 100 needs three
      {20, 4, 4, 1e300, "        0.1000E+0301"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E(c.w, c.d, c.e, c.value), c.expected)
        << "E" << c.w << "." << c.d << "E" << c.e << " of " << c.value;
}

TEST(ReportExponentField, FillsWithAsterisksWhenTheFieldIsTooNarrow) {
  EXPECT_EQ(E(8, 3, -0.125), "********");
  EXPECT_EQ(E(7, 3, 0.125), "*******");
  EXPECT_EQ(E(9, 4, 3, 0.5), "*********");
  EXPECT_EQ(E(10, 0, 0.5), "**********");  // a mantissa needs at least one digit
}

TEST(ReportSpecialValues, NaNAndInfinitiesAreWordsRightJustified) {
  EXPECT_EQ(F(10, 6, kNaN), "       NaN");
  EXPECT_EQ(F(3, 1, kNaN), "NaN");
  EXPECT_EQ(F(3, 3, kNaN), "NaN");  // the word needs no room for decimals
  EXPECT_EQ(F(2, 1, kNaN), "**");
  EXPECT_EQ(E(10, 3, kNaN), "       NaN");
  EXPECT_EQ(E(20, 4, 3, -kNaN), "                 NaN");
  EXPECT_EQ(F(15, 8, kInf), "            Inf");
  EXPECT_EQ(F(15, 8, -kInf), "           -Inf");
  EXPECT_EQ(E(10, 3, -kInf), "      -Inf");
  EXPECT_EQ(F(3, 1, -kInf), "***");
  EXPECT_EQ(F(3, 1, kInf), "Inf");
}

TEST(ReportIntegerField, RightJustifiesAndOverflowsToAsterisks) {
  const struct {
    int w;
    long long value;
    const char* expected;
  } cases[] = {
      {5, 42, "   42"},
      {3, 1234, "***"},
      {3, -12, "-12"},
      {3, -123, "***"},
      {1, 0, "0"},
      {1, 7, "7"},
      {1, -1, "*"},
      {6, -1, "    -1"},
      {20, LLONG_MIN, "-9223372036854775808"},
      {19, LLONG_MIN, "*******************"},
  };
  for (const auto& c : cases) EXPECT_EQ(I(c.w, c.value), c.expected) << "I" << c.w << " of " << c.value;
}

TEST(ReportTextAndLogicalFields, JustifyCutAndKeepTrailingBlanks) {
  EXPECT_EQ(L(1, true), "T");
  EXPECT_EQ(L(1, false), "F");
  EXPECT_EQ(L(3, false), "  F");
  EXPECT_EQ(A(3, "abcdef"), "abc");
  EXPECT_EQ(A(8, "abc"), "     abc");
  EXPECT_EQ(A(3, "abc"), "abc");
  EXPECT_EQ(A("ab  "), "ab  ");
  EXPECT_EQ(A(50, std::string(50, 'x') + "yz"), std::string(50, 'x'));
}

// The put forms serve a buffer of fields side by side: each writes exactly w
// characters and nothing beyond.
TEST(ReportPutForms, WriteExactlyTheFieldWidth) {
  std::string buf(40, '#');
  putF(buf.data() + 5, 10, 6, -0.5);
  putE(buf.data() + 15, 10, 3, 0, 12.5);
  putI(buf.data() + 25, 4, 12345);
  EXPECT_EQ(buf,
            "#####"
            " -0.500000"
            " 0.125E+02"
            "****"
            "###########");
  std::string nan(6, '#');
  putF(nan.data() + 1, 4, 1, kNaN);
  EXPECT_EQ(nan, "# NaN#");
}

TEST(ReportRepeat, ContinuesOnANewLineWhenTheFieldsRunOut) {
  const RealField f106{Kind::F, 10, 6};
  const std::vector<double> seven = {1, 2, 3, 4, 5, 6, -0.5};
  const auto lines = repeat(5, f106, seven);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "  1.000000  2.000000  3.000000  4.000000  5.000000");
  EXPECT_EQ(lines[1], "  6.000000 -0.500000");

  const std::vector<double> five = {1, 2, 3, 4, 5};
  EXPECT_EQ(repeat(5, f106, five).size(), 1u);

  const std::vector<double> eleven(11, 0.0);
  const auto three = repeat(5, f106, eleven);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[2], "  0.000000");
}

TEST(ReportRepeat, ExponentFieldsAndEmptyList) {
  const RealField e = {Kind::E, 20, 4, 3};
  const std::vector<double> v = {0.5, -2.5e-7, 1e300};
  const auto lines = repeat(2, e, v);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "         0.5000E+000        -0.2500E-006");
  EXPECT_EQ(lines[1], "         0.1000E+301");
  // A write of no values still ends one line, which is empty.
  EXPECT_EQ(repeat(5, RealField{Kind::F, 10, 6}, {}), std::vector<std::string>{""});
  EXPECT_THROW(repeat(0, RealField{Kind::F, 10, 6}, v), std::invalid_argument);
}

TEST(ReportFreeForm, IsOneBlankThenTheText) {
  EXPECT_EQ(free_form("Iteration"), " Iteration");
  EXPECT_EQ(free_form(""), " ");
}

}  // namespace
}  // namespace torvale::report
