/*
 * Fits one row's spline to a copy of the caller's values, then saves the end values and slopes
 * with which value() and slope() extend it as straight lines.
 */
#include "global/psi_row.hpp"

#include <cstddef>
#include <utility>

namespace torvale::global {

void PsiRow::fit(const double* lnpsi, int n, double x0, double h) {
  std::vector<double> xs(static_cast<std::size_t>(n)), ys(lnpsi, lnpsi + n);
  for (int m = 0; m < n; ++m) xs[static_cast<std::size_t>(m)] = x0 + m * h;
  lo_ = xs.front();
  hi_ = xs.back();
  spline_.emplace(std::move(xs), std::move(ys));
  v_lo_ = lnpsi[0];
  v_hi_ = lnpsi[n - 1];
  d_lo_ = spline_->prime(lo_);
  d_hi_ = spline_->prime(hi_);
}

}  // namespace torvale::global
