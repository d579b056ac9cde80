#include "solvers/jacobian.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "solvers/convergence.hpp"

namespace torvale::solvers {

// Both routines divide by the step as it was actually stored (xp - t), which
// cancels most of the representation error of t + h; the minus point keeps
// the step as computed.

model::EvalStatus CDJAC(int n, int m, const double* x, const model::SystemFn& fcn, double* J) {
  model::EvalStatus last = model::EvalStatus::ok;
  if (n <= 0) return last;
  // The largest |xi| that is a number: the scale below which a component's own
  // magnitude no longer gives a step the residuals can see.
  double scale = 0.0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(x[i]) > scale) scale = std::fabs(x[i]);
  const double floor = kCentralStep * (kNegligible * scale);
  std::vector<double> xp(x, x + n), xm(x, x + n);
  std::vector<double> fp(static_cast<std::size_t>(m > 0 ? m : 0)), fm(fp.size());
  for (int j = 0; j < n; ++j) {
    const double t = xp[j];
    double h = std::fabs(t) * kCentralStep;
    if (h == 0.0) h = kCentralStep;
    if (h < floor) h = floor;
    xp[j] = t + h;
    xm[j] = t - h;
    h = xp[j] - t;
    fcn(n, n, xp.data(), fp.data());
    last = fcn(n, n, xm.data(), fm.data());
    double* column = J + static_cast<std::ptrdiff_t>(j) * m;
    for (int i = 0; i < m; ++i) column[i] = (fp[i] - fm[i]) / (2.0 * h);
    xp[j] = x[j];
    xm[j] = x[j];
  }
  return last;
}

void CDGRAD(int n, const double* x, const model::ObjectiveFn& F, double* grad) {
  if (n <= 0) return;
  std::vector<double> xp(x, x + n), xm(x, x + n);
  for (int j = 0; j < n; ++j) {
    const double t = xp[j];
    const double s = abs_or_one(t) * kCentralStep;
    double h = t < 0.0 ? -s : s;
    xp[j] = t + h;
    xm[j] = t - h;
    h = xp[j] - t;
    const double fplus = F(n, xp.data()).value;
    const double fminus = F(n, xm.data()).value;
    grad[j] = (fplus - fminus) / (2.0 * h);
    xp[j] = x[j];
    xm[j] = x[j];
  }
}

}  // namespace torvale::solvers
