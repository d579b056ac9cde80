#pragma once
// The accuracy statistic of Den Haan and Marcet for one simulated path.
//
// Under an exact solution the Euler-equation error u(t) is unpredictable from
// anything known at t, so the sample moments of u(t) times the instruments
// (a constant, `lags` lags of consumption and `lags` lags of the shock) are
// close to zero, and B'A^-1 B with B = H'u and A = sum u^2 h h' is chi-square
// with m = 2 lags + 1 degrees of freedom.
#include <vector>

#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/linear.hpp"
#include "simulation/sim_paths.hpp"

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
};

// The statistic of the path in `paths` (as SIMULATE left it), evaluated on
// the window t = ta+lags .. ta+lags+nobs-1. critval in: two probabilities;
// out: the chi-square quantiles for 2*lags+1 degrees of freedom.
//
// A singular A (all errors zero, fewer observations than instruments,
// instruments collinear along the path) gives dmval = NaN, silently: the path
// then lies in neither tail and the run goes on. An ill-conditioned A draws
// the library's warning under err's actions for warnings and the statistic
// is formed from the inverse the library returns. Settings whose window does
// not lie inside the path arrays (ta < 1, lags < 0, nobs < 1, short arrays)
// also give NaN.
void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, DmWork& work,
            double& dmval, double critval[2]);

// The same with work arrays of its own, for a single path.
void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, double& dmval,
            double critval[2]);

}  // namespace torvale::simulation
