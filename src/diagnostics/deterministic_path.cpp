#include "diagnostics/deterministic_path.hpp"

#include <cmath>

namespace torvale::diagnostics {

namespace {

// k' at z = 0; NaN when the policy fails.
double next(const EulerErrorEvaluator& ev, double k) {
  const double kp = ev.policy(0.0, k).next_capital;
  return std::isfinite(kp) ? kp : std::numeric_limits<double>::quiet_NaN();
}

// Central difference of the map, with a step relative to k.
double slope_at(const EulerErrorEvaluator& ev, double k) {
  const double h = 1e-6 * k;
  return (next(ev, k + h) - next(ev, k - h)) / (2.0 * h);
}

}  // namespace

DeterministicPath deterministic_path(const EulerErrorEvaluator& ev, const DeterministicPathOptions& opt) {
  const model::ModelState& ms = ev.model();
  DeterministicPath out;
  double k = ms.kstar;
  for (int t = 1; t <= opt.periods; ++t) {
    const double kn = next(ev, k);
    if (std::isnan(kn)) {
      out.left_at = t;
      out.policy_failed = true;
      out.last = k;
      return out;
    }
    if (kn < ms.kmin || kn > ms.kmax) {
      out.left_at = t;
      out.last = kn;
      return out;
    }
    const bool settled = std::fabs(kn - k) <= opt.step_tolerance * ms.kstar;
    k = kn;
    if (settled) break;
  }
  out.last = k;

  // A path that contracts slowly has not reached its fixed point within the
  // periods; Newton's method on k'(k) - k finishes from where it got to.
  for (int i = 0; i < opt.newton_steps; ++i) {
    const double f = next(ev, k) - k;
    if (std::fabs(f) <= opt.fixed_point_tolerance * ms.kstar) {
      out.fixed_point = k;
      out.slope = slope_at(ev, k);
      return out;
    }
    const double s = slope_at(ev, k);
    const double kn = k - f / (s - 1.0);
    if (!std::isfinite(kn) || kn < ms.kmin || kn > ms.kmax) break;
    k = kn;
  }
  return out;  // no fixed point inside the domain
}

}  // namespace torvale::diagnostics
