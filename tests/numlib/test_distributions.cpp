// Probability functions against published table values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numlib/distributions.hpp"

namespace torvale::numlib {
namespace {

// The tolerance is multiplied by the expected value, so a small tail probability is held to as
// many digits as a large one: at x = -5 the allowed error is about 2.9e-19, where a flat 1e-12
// would accept several wrong digits.
constexpr double kRelTol = 1e-12;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Dnordf, MatchesTableValues) {
  struct Case {
    double x, phi;
  };
  for (const Case& c : {Case{0.0, 0.5}, Case{1.96, 0.9750021048517795}, Case{-1.96, 0.024997895148220435},
                        Case{1.0, 0.8413447460685429}, Case{-5.0, 2.866515718791939e-07}}) {
    EXPECT_NEAR(DNORDF(c.x), c.phi, kRelTol * c.phi) << "x = " << c.x;
  }
  EXPECT_EQ(DNORDF(-kInf), 0.0);
  EXPECT_EQ(DNORDF(kInf), 1.0);
  EXPECT_TRUE(std::isnan(DNORDF(std::nan(""))));
}

TEST(Dchiin, MatchesTableQuantiles) {
  struct Case {
    double p, df, x;
  };
  const Case cases[] = {
      {0.025, 1.0, 0.0009820691171752}, {0.975, 1.0, 5.023886187314888}, {0.025, 5.0, 0.8312116134866626},
      {0.975, 5.0, 12.832501994030029}, {0.5, 2.0, 1.3862943611198906},  // 2 ln 2: the df-2 chi-square is
                                                                         // exponential with mean 2
  };
  for (const Case& c : cases)
    EXPECT_NEAR(DCHIIN(c.p, c.df), c.x, kRelTol * c.x) << "p " << c.p << " df " << c.df;
}

TEST(Dchiin, OutOfRangeArgumentsGiveNaNOrTheEndsOfTheRange) {
  EXPECT_EQ(DCHIIN(0.0, 3.0), 0.0);
  EXPECT_EQ(DCHIIN(1.0, 3.0), std::numeric_limits<double>::infinity());
  // Each pair spoils one argument and keeps the other valid, so a failure points at its cause: p
  // below 0, p above 1, df zero, df negative, p not a number.
  for (auto [p, df] : {std::pair{-0.1, 3.0}, {1.5, 3.0}, {0.5, 0.0}, {0.5, -2.0}, {std::nan(""), 3.0}})
    EXPECT_TRUE(std::isnan(DCHIIN(p, df))) << "p " << p << " df " << df;
}

TEST(Dconst, PiByNameAndNaNForUnknownNames) {
  EXPECT_EQ(DCONST("pi"), 3.141592653589793);
  EXPECT_EQ(DCONST("PI"), 3.141592653589793);
  // Near misses such as "p" and "pie" show that the name has to match whole, not by a prefix in
  // either direction.
  for (const char* name : {"", "p", "pie", "euler"}) EXPECT_TRUE(std::isnan(DCONST(name))) << name;
}

TEST(Nantest, TrueOnlyForNaN) {
  EXPECT_TRUE(NANTEST(std::nan("")));
  // Negating a NaN changes its sign bit at most, which must not affect the answer.
  EXPECT_TRUE(NANTEST(-std::numeric_limits<double>::quiet_NaN()));
  for (double v : {0.0, -0.0, 1.0, kInf, -kInf, std::numeric_limits<double>::denorm_min()})
    EXPECT_FALSE(NANTEST(v)) << v;
}

}  // namespace
}  // namespace torvale::numlib
