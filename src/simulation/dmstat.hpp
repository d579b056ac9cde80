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
#include "simulation/dmstat_work.hpp"
#include "simulation/path_arithmetic.hpp"
#include "simulation/sim_paths.hpp"

namespace torvale::simulation {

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

// The same with the Euler errors formed by `arithmetic` from the path and
// what its follow left in spare (T doubles).
void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, DmWork& work,
            const PathArithmetic& arithmetic, const double* spare, double& dmval, double critval[2]);

// The same with work arrays of its own, for a single path.
void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, double& dmval,
            double critval[2]);

}  // namespace torvale::simulation
