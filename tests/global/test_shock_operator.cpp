#include "global/shock_operator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/markov.hpp"

namespace torvale::global {
namespace {

// The weights integrate the local cubic of f exactly, so away from the
// edges they give the innovation's moments up to the third exactly.
TEST(ShockOperator, Ar1WeightsGiveTheConditionalMomentsAwayFromTheEdges) {
  const double rho = 0.9, sigma = 0.05;
  const ShockOperator op = ShockOperator::ar1(rho, sigma, 31, 5.0);
  const double sd_z = sigma / std::sqrt(1.0 - rho * rho);
  for (int i = 0; i < op.size(); ++i) {
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    for (int r = op.first(i); r <= op.last(i); ++r) {
      const double w = op.weight(i, r), z = op.node(r);
      m0 += w;
      m1 += w * z;
      m2 += w * z * z;
      m3 += w * z * z * z;
    }
    EXPECT_NEAR(m0, 1.0, 1e-14);
    const double mu = rho * op.node(i);
    if (std::fabs(mu) + 8.0 * sigma > 5.0 * sd_z) continue;  // the edges' tails are folded back
    EXPECT_NEAR(m1, mu, 1e-12) << i;
    EXPECT_NEAR(m2, mu * mu + sigma * sigma, 1e-12) << i;
    EXPECT_NEAR(m3, mu * mu * mu + 3.0 * mu * sigma * sigma, 1e-12) << i;
  }
}

// The fallback where the cubic's weighted sum of a steep integrand is not
// positive: never negative, and exact for lines away from the edges.
TEST(ShockOperator, LinearWeightsAreNonNegativeAndGiveTheMean) {
  const double rho = 0.95, sigma = 0.035;
  const ShockOperator op = ShockOperator::ar1(rho, sigma, 20, 3.0);
  const double sd_z = sigma / std::sqrt(1.0 - rho * rho);
  bool cubic_negative = false;
  for (int i = 0; i < op.size(); ++i) {
    double m0 = 0.0, m1 = 0.0;
    for (int r = op.first(i); r <= op.last(i); ++r) {
      const double w = op.linear_weight(i, r);
      EXPECT_GE(w, 0.0) << i << " " << r;
      m0 += w;
      m1 += w * op.node(r);
      if (op.weight(i, r) < 0.0) cubic_negative = true;
    }
    EXPECT_NEAR(m0, 1.0, 1e-14);
    const double mu = rho * op.node(i);
    if (std::fabs(mu) + 8.0 * sigma > 3.0 * sd_z) continue;
    EXPECT_NEAR(m1, mu, 1e-12) << i;
  }
  EXPECT_TRUE(cubic_negative);  // else the fallback is never needed
}

TEST(ShockOperator, ChainRowsAreTauchensRowsFromEachState) {
  const int n = 7;
  std::vector<double> z(n), p(n * n);
  toolbox::MARKOVAR(3.0, n, 0.95, 0.01, z.data(), p.data());
  const ShockOperator op = ShockOperator::chain(z, 0.95, 0.01);
  std::vector<double> row(n);
  for (int i = 0; i < n; ++i) {
    toolbox::tauchen_row(z.data(), n, 0.95 * z[i], 0.01, toolbox::TauchenSpacing::first_interval, row.data(),
                         1);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(op.weight(i, j), row[j]);
      EXPECT_NEAR(op.weight(i, j), p[i + j * n], 1e-12);  // the same matrix but for the grid's rounding
    }
  }
}

TEST(ShockOperator, RefusesShocksItCannotRepresent) {
  EXPECT_THROW(ShockOperator::ar1(1.0, 0.01, 20, 4.0), std::invalid_argument);
  EXPECT_THROW(ShockOperator::ar1(0.9, 0.0, 20, 4.0), std::invalid_argument);
  EXPECT_THROW(ShockOperator::ar1(0.9, 0.01, 3, 4.0), std::invalid_argument);
}

}  // namespace
}  // namespace torvale::global
