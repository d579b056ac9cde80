#pragma once
// The scaled measures and scans of the stopping tests that the Newton-Raphson
// solver and the quasi-Newton minimiser share.
#include <cmath>

namespace torvale::solvers {

// max(|v|, 1), written out so that a NaN gives 1: std::max(std::fabs(v), 1.0)
// would hand the NaN back.
inline double abs_or_one(double v) {
  const double a = std::fabs(v);
  return a > 1.0 ? a : 1.0;
}

// The three measures start their maximum at 0 and take a component only when
// it is larger, so a NaN component is never taken.

// max_i |grad_i| max(|x_i|, 1) / max(|fx|, 1): the largest relative gradient.
double GRADTEST(int n, const double* grad, const double* x, double fx);
// max_i |xnew_i - x_i| / max(|xnew_i|, 1): the largest relative change.
double PARTEST(int n, const double* x, const double* xnew);
// partol / max_i(|dx_i| / max(|x_i|, 1)): the shortest step worth taking. A
// zero direction gives +inf, which makes the line search fail at once.
double MINSTEP(int n, const double* x, const double* dx, double partol);
// MINSTEP with the Newton-Raphson scale 1e-11.
double MINSTEP2(int n, const double* x, const double* dx);

// f'f/2.
double half_sum_of_squares(int n, const double* f);
// Starts from |f1| and takes each later element that is larger, so a NaN
// first element stays and later NaNs are passed over.
double max_abs(int n, const double* f);
bool has_nan(int n, const double* v);
bool all_finite(int n, const double* v);

}  // namespace torvale::solvers
