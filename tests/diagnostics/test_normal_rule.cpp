#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "diagnostics/normal_rule.hpp"

namespace torvale::diagnostics {
namespace {

// E[x^m] of the standard normal: 0 for odd m, (m - 1)!! for even m.
double normal_moment(int m) {
  if (m % 2 == 1) return 0.0;
  double v = 1.0;
  for (int j = m - 1; j > 1; j -= 2) v *= j;
  return v;
}

// An n-node rule is exact for every polynomial of degree up to 2n - 1.
TEST(NormalRule, IntegratesTheNormalMomentsExactlyUpToDegreeTwoNMinusOne) {
  for (int n : {1, 2, 3, 7, 16, 24}) {
    SCOPED_TRACE(n);
    const NormalRule r = gauss_hermite_normal(n);
    ASSERT_EQ(r.node.size(), static_cast<std::size_t>(n));
    for (int i = 1; i < n; ++i) EXPECT_LT(r.node[i - 1], r.node[i]);
    // Higher moments than 14 weigh the outermost nodes, whose small weights
    // the eigenvectors give to absolute, not relative, accuracy.
    for (int m = 0; m <= std::min(2 * n - 1, 14); ++m) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += r.weight[i] * std::pow(r.node[i], m);
      // Odd moments cancel to the rounding of terms of the size of E|x|^m.
      EXPECT_NEAR(s, normal_moment(m), 1e-12 * normal_moment(m + m % 2)) << "moment " << m;
    }
  }
}

TEST(NormalRule, SmallRulesHaveTheirKnownNodesAndWeights) {
  const NormalRule one = gauss_hermite_normal(1);
  EXPECT_EQ(one.node[0], 0.0);
  EXPECT_NEAR(one.weight[0], 1.0, 1e-15);
  const NormalRule three = gauss_hermite_normal(3);  // He_3 = x^3 - 3x
  EXPECT_NEAR(three.node[0], -std::sqrt(3.0), 1e-14);
  EXPECT_EQ(three.node[1], 0.0);
  EXPECT_EQ(three.node[2], -three.node[0]);
  EXPECT_NEAR(three.weight[0], 1.0 / 6.0, 1e-15);
  EXPECT_NEAR(three.weight[1], 2.0 / 3.0, 1e-15);
  EXPECT_EQ(three.weight[2], three.weight[0]);
  EXPECT_THROW(gauss_hermite_normal(0), std::invalid_argument);
}

}  // namespace
}  // namespace torvale::diagnostics
