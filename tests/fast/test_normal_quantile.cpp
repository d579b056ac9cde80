// AS 241 against Boost.Math's quantile, which the default simulation uses:
// the same deviates to a few ulps from the far tails to the centre, and the
// block version the simulation calls gives the very doubles of the scalar one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fast/normal_quantile.hpp"
#include "numlib/random.hpp"

namespace torvale::fast {
namespace {

std::vector<double> uniforms() {
  std::vector<double> u;
  for (double x = 1e-300; x < 0.5; x *= 1.3) u.push_back(x);  // the tails down to 1e-300
  for (int i = 1; i < 4000; ++i) u.push_back(i / 4000.0);
  // Both sides of the region boundaries: |u - 0.5| = 0.425, and r = 5.
  for (const double b : {0.075, 0.925, std::exp(-25.0)})
    for (int k = -3; k <= 3; ++k) u.push_back(b * (1.0 + k * 1e-15));
  const std::size_t n = u.size();
  for (std::size_t i = 0; i < n; ++i) u.push_back(1.0 - u[i]);
  return u;
}

TEST(NormalQuantile, AgreesWithBoostToAFewUlpsFromTailToTail) {
  for (const double u : uniforms()) {
    if (!(u > 0.0 && u < 1.0)) continue;
    const double want = numlib::normal_quantile(u);
    const double got = normal_quantile(u);
    EXPECT_LE(std::fabs(got - want), 4e-15 * std::fabs(want) + 1e-300) << "u = " << u;
  }
  EXPECT_EQ(normal_quantile(0.5), 0.0);
  EXPECT_EQ(normal_quantile(0.0), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(normal_quantile(1.0), std::numeric_limits<double>::infinity());
}

TEST(NormalQuantile, BlocksGiveTheScalarDoubles) {
  std::vector<double> u = uniforms();
  u.resize(u.size() - 5);  // a last block that is not full
  // The ends and a NaN among them: infinities, as one at a time.
  for (const std::size_t at : {17, 70, 71}) u.insert(u.begin() + static_cast<std::ptrdiff_t>(at), 0.0);
  u.insert(u.begin() + 100, 1.0);
  u.insert(u.begin() + 140, std::numeric_limits<double>::quiet_NaN());
  std::vector<double> x = u;
  normal_quantiles(static_cast<int>(x.size()), x.data());
  for (std::size_t i = 0; i < u.size(); ++i) {
    const double want = normal_quantile(u[i]);
    EXPECT_TRUE(x[i] == want || (std::isnan(x[i]) && std::isnan(want))) << "u = " << u[i];
  }
  EXPECT_EQ(x[140], std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace torvale::fast
