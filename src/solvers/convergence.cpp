/*
 * Condenses the vectors of a solver step into single numbers or flags, in one pass each and with
 * no state kept between calls. Dividing by magnitudes floored at 1 makes the measures relative for
 * large values and absolute for small ones.
 */
#include "solvers/convergence.hpp"

namespace torvale::solvers {

namespace {
constexpr double kMinStepScale = 1e-11;  // MINSTEP2: smallest relative change worth a step
}  // namespace

double GRADTEST(int n, const double* grad, const double* x, double fx) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(grad[i]) * abs_or_one(x[i]) / abs_or_one(fx);
    if (v > m) m = v;
  }
  return m;
}

double PARTEST(int n, const double* x, const double* xnew) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(xnew[i] - x[i]) / abs_or_one(xnew[i]);
    if (v > m) m = v;
  }
  return m;
}

double MINSTEP(int n, const double* x, const double* dx, double partol) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(dx[i]) / abs_or_one(x[i]);
    if (v > m) m = v;
  }
  // For dx = 2 at x = 4 the relative change m is 0.5, so partol = 1e-11 gives 2e-11.
  return partol / m;
}

double MINSTEP2(int n, const double* x, const double* dx) { return MINSTEP(n, x, dx, kMinStepScale); }

double half_sum_of_squares(int n, const double* f) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += f[i] * f[i];
  return 0.5 * s;
}

double max_abs(int n, const double* f) {
  // Reads f[0] before the loop, so n must be at least 1; the other scans accept n = 0.
  double m = std::fabs(f[0]);
  for (int i = 1; i < n; ++i) {
    const double a = std::fabs(f[i]);
    if (a > m) m = a;
  }
  return m;
}

bool has_nan(int n, const double* v) {
  for (int i = 0; i < n; ++i)
    if (std::isnan(v[i])) return true;
  return false;
}

bool all_finite(int n, const double* v) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace torvale::solvers
