#include <gtest/gtest.h>

#include <cmath>

#include "model/economy.hpp"
#include "support/calibration.hpp"

namespace torvale::model {
namespace {

// Numbers whose powers are exact: with eta = 2, psi = 4 gives c = 1/2 and
// u'(1/2) = 4; at z = 0, k = 1 output is 1 and the gross return 1 - delta + alpha.
TEST(Economy, QuantitiesOfTheModel) {
  testing::Calibration c;
  c.eta = 2.0;
  const Economy econ(testing::tensor_model(2, 2, c));
  EXPECT_EQ(econ.consumption(4.0), 0.5);
  EXPECT_EQ(econ.marginal_utility(0.5), 4.0);
  EXPECT_EQ(econ.output_at(0.0, 1.0), 1.0);
  EXPECT_EQ(econ.output_at(1.0, 8.0), std::exp(1.0) * std::pow(8.0, c.alpha));
  EXPECT_EQ(econ.kept(2.0), 2.0 * (1.0 - c.delta));
  EXPECT_EQ(econ.gross_return(1.0, 1.0), (1.0 - c.delta) + c.alpha);
  EXPECT_EQ(econ.multiplier(0.5, 1.0), 3.0);
}

// k' = y + kept - c is held at kept only when it would fall strictly below.
TEST(Economy, ConstraintHoldsCapitalOnlyWhenInvestmentWouldBeNegative) {
  struct Case {
    double y, kept, c, k;
    bool binds;
  };
  const Case cases[] = {
      {1.0, 2.0, 0.25, 2.75, false},  // slack
      {1.0, 2.0, 1.0, 2.0, false},    // zero investment: equality does not bind
      {1.0, 2.0, 1.5, 2.0, true},     // consumption above output
  };
  for (const Case& cs : cases) {
    const NextCapital next = Economy::next_capital(cs.y, cs.kept, cs.c);
    EXPECT_EQ(next.k, cs.k) << cs.c;
    EXPECT_EQ(next.binds, cs.binds) << cs.c;
  }
}

}  // namespace
}  // namespace torvale::model
