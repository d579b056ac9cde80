#pragma once
// The standard normal quantile by Wichura's algorithm AS 241 (PPND16,
// Applied Statistics 37, 1988): rational functions of degree 7 in three
// regions, relative error about 1e-16. A fifth of the cost of Boost.Math's
// quantile, which the default simulation keeps for its bits; the two agree to
// a few ulps. The logarithm of the tails is SLEEF's deterministic one, so the
// result is the same on every processor.

namespace torvale::fast {

// The quantile of u in (0, 1); -inf at 0, +inf at 1.
double normal_quantile(double u);

// Each of u[0..n) replaced by its quantile.
void normal_quantiles(int n, double* u);

}  // namespace torvale::fast
