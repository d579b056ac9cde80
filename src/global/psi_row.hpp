#pragma once
// One row of the solution: ln Psi(z, k') at one z as a function of
// x = ln k', the end-of-period capital, where Psi(z, k') is beta times the
// expectation of next period's marginal value of capital. Between the
// nodes it is Boost.Math's modified Akima interpolant (makima): local, exact
// for quadratics, and without the overshoot a global spline shows next to
// the kinks that the constraint leaves in Psi on a grid of z (a kink moving
// across a node then changes the rows only near it, and the iteration's
// acceleration keeps converging). Beyond the nodes it is continued along
// its end tangents.
#include <boost/math/interpolators/makima.hpp>
#include <optional>
#include <vector>

namespace torvale::global {

class PsiRow {
 public:
  // n >= 4 values at x0 + m h, m = 0 .. n-1.
  void fit(const double* lnpsi, int n, double x0, double h);

  double value(double x) const {
    if (x < lo_) return v_lo_ + d_lo_ * (x - lo_);
    if (x > hi_) return v_hi_ + d_hi_ * (x - hi_);
    return (*spline_)(x);
  }
  double slope(double x) const {
    if (x < lo_) return d_lo_;
    if (x > hi_) return d_hi_;
    return spline_->prime(x);
  }

 private:
  std::optional<boost::math::interpolators::makima<std::vector<double>>> spline_;
  double lo_ = 0.0, hi_ = 0.0;
  double v_lo_ = 0.0, d_lo_ = 0.0, v_hi_ = 0.0, d_hi_ = 0.0;
};

// ln Psi at one z as the weighted sum of rows (the interpolation in z
// between the rows of the nodes).
struct MixedRow {
  const PsiRow* rows[4] = {nullptr, nullptr, nullptr, nullptr};
  double w[4] = {0.0, 0.0, 0.0, 0.0};
  double value(double x) const {
    double v = 0.0;
    for (int s = 0; s < 4; ++s) v += w[s] * rows[s]->value(x);
    return v;
  }
  double slope(double x) const {
    double v = 0.0;
    for (int s = 0; s < 4; ++s) v += w[s] * rows[s]->slope(x);
    return v;
  }
};

}  // namespace torvale::global
