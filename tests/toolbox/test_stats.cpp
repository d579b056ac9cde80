#include "toolbox/stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace torvale::toolbox {
namespace {

TEST(Stdev, SampleStandardDeviationWithDivisorNMinusOne) {
  const double x[] = {2, 4, 4, 4, 5, 5, 7, 9};  // squared deviations sum to 32
  EXPECT_DOUBLE_EQ(STDEV(8, x), std::sqrt(32.0 / 7.0));
  const double two[] = {1.0, 3.0};
  EXPECT_DOUBLE_EQ(STDEV(2, two), std::sqrt(2.0));
  const double flat[] = {0.3, 0.3, 0.3};
  EXPECT_EQ(STDEV(3, flat), 0.0);
}

TEST(Stdev, TwoPassesKeepTheDigitsOfASmallSpreadAroundALargeMean) {
  // The one-pass formula sum(x^2) - n*mean^2 loses every digit here.
  const double x[] = {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16};
  EXPECT_DOUBLE_EQ(STDEV(4, x), std::sqrt(90.0 / 3.0));
}

TEST(Stdev, FewerThanTwoValuesHaveNoDeviation) {
  const double one[] = {5.0};
  EXPECT_TRUE(std::isnan(STDEV(1, one)));
  EXPECT_TRUE(std::isnan(STDEV(0, one)));
}

// Three series at once give each the very double of its own STDEV.
TEST(Stdev, ThreeSeriesSideBySideGiveTheirOwnDeviations) {
  std::vector<double> a, b, c;
  for (int i = 0; i < 1000; ++i) {
    a.push_back(std::sin(0.37 * i) * 1e-3 + 0.14);
    b.push_back(3.4 + std::cos(1.3 * i));
    c.push_back(i % 7 == 0 ? -0.2 : 0.01 * std::sin(i));
  }
  const double* x[3] = {a.data(), b.data(), c.data()};
  for (int n : {0, 1, 2, 3, 999, 1000}) {
    double sd[3];
    STDEV3(n, x, sd);
    for (int s = 0; s < 3; ++s) {
      const double one = STDEV(n, x[s]);
      EXPECT_TRUE(sd[s] == one || (std::isnan(sd[s]) && std::isnan(one))) << n << " " << s;
    }
  }
}

TEST(MyStat, MinMaxMeanAndSampleDeviation) {
  const double x[] = {3.0, -1.0, 4.0, 1.0, 5.0, -1.0};
  double s[4];
  MYSTAT(6, x, s);
  EXPECT_EQ(s[0], -1.0);
  EXPECT_EQ(s[1], 5.0);
  EXPECT_DOUBLE_EQ(s[2], 11.0 / 6.0);
  EXPECT_DOUBLE_EQ(s[3], STDEV(6, x));

  const double single[] = {2.5};
  MYSTAT(1, single, s);
  EXPECT_EQ(s[0], 2.5);
  EXPECT_EQ(s[1], 2.5);
  EXPECT_EQ(s[2], 2.5);
  EXPECT_TRUE(std::isnan(s[3]));
}

TEST(MyStat, ExtremesMoveOnlyOnStrictImprovement) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double s[4];
  // A NaN after x(1) never compares better, so the extremes ignore it (the
  // mean and deviation do not).
  const double later_nan[] = {1.0, nan, 3.0, -2.0};
  MYSTAT(4, later_nan, s);
  EXPECT_EQ(s[0], -2.0);
  EXPECT_EQ(s[1], 3.0);
  EXPECT_TRUE(std::isnan(s[2]));
  // A NaN in x(1) is never improved upon.
  const double first_nan[] = {nan, 1.0, 2.0};
  MYSTAT(3, first_nan, s);
  EXPECT_TRUE(std::isnan(s[0]));
  EXPECT_TRUE(std::isnan(s[1]));
  // Ties keep the first: -0.0 in x(1) stays the minimum against a later 0.0.
  const double zeros[] = {-0.0, 0.0};
  MYSTAT(2, zeros, s);
  EXPECT_TRUE(std::signbit(s[0]));
  EXPECT_TRUE(std::signbit(s[1]));
}

}  // namespace
}  // namespace torvale::toolbox
