#pragma once
// The work arrays of the DM statistic.
#include <vector>

#include "model/model_state.hpp"
#include "numlib/linear.hpp"

namespace torvale::simulation {

// Work arrays of the statistic, sized once and reused for every path.
struct DmWork {
  DmWork() = default;
  explicit DmWork(const model::ModelState& ms) { fit(ms); }

  // Sizes the arrays for ms.nobs observations and 2*lags+1 instruments (none
  // when that is not positive); keeps the storage when the sizes already match.
  void fit(const model::ModelState& ms);

  int nobs = 0;
  int m = 0;
  std::vector<double> u;   // Euler errors, nobs
  std::vector<double> mc;  // c(t)^-eta over the window and the period after it, nobs + 1
  std::vector<double> H;   // instruments, the row of observation j contiguous: H(j,i) at (j-1)*m + i-1
  std::vector<double> B;   // H'u, m
  std::vector<double> A;   // sum u(j)^2 h_j h_j', m x m column-major; inverted in place
  std::vector<double> x;   // A^-1 B, m
  std::vector<double> uh;  // u(j)^2 H(j,i) for the observation at hand, m
  numlib::LuWorkspace lu;  // work arrays of the inversion, kept from path to path
  // The chi-square quantiles last formed, for the probabilities and degrees
  // of freedom they were formed for: every path asks for the same ones.
  double quantile_p[2] = {-1.0, -1.0};
  double quantile_df = -1.0;
  double quantile[2] = {0.0, 0.0};
};

}  // namespace torvale::simulation
