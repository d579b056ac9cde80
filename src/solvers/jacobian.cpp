#include "solvers/jacobian.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "solvers/convergence.hpp"

namespace torvale::solvers {

// Both routines divide by the step as it was actually stored (xp - t), which
// cancels most of the representation error of t + h; the minus point keeps
// the step as computed.

namespace {

// The scale below which a component's own magnitude no longer gives a step
// the residuals can see: the largest |xi| that is a number.
double step_floor(int n, const double* x) {
  double scale = 0.0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(x[i]) > scale) scale = std::fabs(x[i]);
  return kCentralStep * (kNegligible * scale);
}

// The step of component t as computed (before the plus point is stored).
double central_step(double t, double floor) {
  double h = std::fabs(t) * kCentralStep;
  if (h == 0.0) h = kCentralStep;
  if (h < floor) h = floor;
  return h;
}

}  // namespace

model::EvalStatus CDJAC(int n, int m, const double* x, const model::SystemFn& fcn, double* J) {
  model::EvalStatus last = model::EvalStatus::ok;
  if (n <= 0) return last;
  const double floor = step_floor(n, x);
  std::vector<double> xp(x, x + n), xm(x, x + n);
  std::vector<double> fp(static_cast<std::size_t>(m > 0 ? m : 0)), fm(fp.size());
  for (int j = 0; j < n; ++j) {
    const double t = xp[j];
    double h = central_step(t, floor);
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

model::EvalStatus CDJAC(int n, int m, const double* x, const model::SystemBatchFn& batch, double* J) {
  if (n <= 0) return model::EvalStatus::ok;
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t um = static_cast<std::size_t>(m > 0 ? m : 0);
  const double floor = step_floor(n, x);
  // Point 2j is x + h_j e_j, point 2j + 1 is x - h_j e_j: the order in which
  // the columns evaluate them one by one.
  std::vector<double> points(2 * un * un), f(2 * un * um), h(un);
  std::vector<model::EvalStatus> status(2 * un);
  for (int j = 0; j < n; ++j) {
    double* xp = points.data() + 2 * static_cast<std::size_t>(j) * un;
    double* xm = xp + un;
    std::copy(x, x + n, xp);
    std::copy(x, x + n, xm);
    const double t = x[j];
    const double hj = central_step(t, floor);
    xp[j] = t + hj;
    xm[j] = t - hj;
    h[static_cast<std::size_t>(j)] = xp[j] - t;
  }
  batch(m, n, 2 * n, points.data(), f.data(), status.data());
  for (int j = 0; j < n; ++j) {
    const double* fp = f.data() + 2 * static_cast<std::size_t>(j) * um;
    const double* fm = fp + um;
    const double hj = h[static_cast<std::size_t>(j)];
    double* column = J + static_cast<std::ptrdiff_t>(j) * m;
    for (int i = 0; i < m; ++i) column[i] = (fp[i] - fm[i]) / (2.0 * hj);
  }
  return status[2 * un - 1];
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
