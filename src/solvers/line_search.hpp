#pragma once
// The backtracking line search shared by MNRSTEP (merit f'f/2 of a system)
// and QNSTEP (an objective): a full step, then the quadratic and repeated
// cubic backtracking of Dennis and Schnabel, each cut clamped to [0.1, 0.5]
// of the current step. A trial point that cannot be evaluated (a failure
// reported, or a merit that is not a number, or not finite while
// backtracking) is never accepted: the search backs off from it, and a model
// through it would not be a number either.
#include <cmath>

#include "model/calling_forms.hpp"

namespace torvale::solvers::detail {

inline constexpr double kSufficientDecrease = 1e-4;  // Armijo factor alpha
inline constexpr double kBackOff = 0.75;             // for trial points that cannot be evaluated
inline constexpr double kMinCut = 0.1;               // smallest reduction of the step per backtrack
inline constexpr double kMaxCut = 0.5;               // largest reduction of the step per backtrack

struct LineSearchOutcome {
  double step;      // accepted step, or a value below minstep on failure
  double value;     // merit at the last point evaluated (not set when backed_out)
  bool backed_out;  // no value counted: the back-off fell below minstep, or the direction is not finite
};

// merit(xt) evaluates the merit at the trial point xt (n doubles of scratch,
// filled here) as a model::ObjectiveValue. x is not changed; dx is shortened
// in place when the full step cannot be evaluated. A direction or a slope
// that is not finite fails at once, with step 0 and no evaluation; minstep
// must be positive for that step to count as a failure.
template <class Merit>
LineSearchOutcome backtrack(int n, const double* x, double* dx, const double* grad, double g0, double minstep,
                            Merit&& merit, double* xt) {
  const auto evaluate = [&](double lambda) {
    for (int i = 0; i < n; ++i) xt[i] = x[i] + lambda * dx[i];
    return merit(xt);
  };
  // The full step is backed off only from a point with no value; an infinite
  // merit there is left to the quadratic model, which cuts the step to 0.1.
  const auto no_value = [](const model::ObjectiveValue& v) {
    return model::failed(v.status) || std::isnan(v.value);
  };
  const auto not_finite = [](const model::ObjectiveValue& v) {
    return model::failed(v.status) || !std::isfinite(v.value);
  };

  // The slope of the direction as passed in; it is not recomputed when dx is
  // shortened below.
  double slope = 0.0;
  for (int i = 0; i < n; ++i) slope += grad[i] * dx[i];
  bool finite_direction = std::isfinite(slope);
  for (int i = 0; i < n && finite_direction; ++i) finite_direction = std::isfinite(dx[i]);
  if (!finite_direction) return {0.0, g0, true};

  double lambda = 1.0;
  model::ObjectiveValue trial = evaluate(lambda);
  while (no_value(trial) && lambda > minstep) {
    lambda *= kBackOff;
    trial = evaluate(lambda);
  }
  const double g1 = trial.value;
  if (lambda < minstep) return {lambda, g1, true};
  if (no_value(trial)) return {0.0, g1, true};  // backed off to minstep itself, still without a value
  if (lambda != 1.0) {
    for (int i = 0; i < n; ++i) dx[i] = lambda * dx[i];
  }

  if (g1 <= g0 + kSufficientDecrease * slope) return {1.0, g1, false};

  // Quadratic model through g0, slope and g1.
  double t = -slope / (2.0 * (g1 - g0 - slope));
  if (t < kMinCut) t = kMinCut;
  if (t > kMaxCut) t = kMaxCut;
  double lambda_prev = 1.0;
  double g_prev = g1;
  double step = t;

  for (;;) {
    lambda = step;
    const model::ObjectiveValue v = evaluate(lambda);
    const double g = v.value;
    if (not_finite(v)) {
      // Backed off from; the model keeps the last two points with values.
      step = kMaxCut * lambda;
      if (step < minstep) return {step, g, false};
      continue;
    }
    if (!(g0 + kSufficientDecrease * lambda * slope < g)) return {lambda, g, false};

    // Cubic model through g0, slope and the last two trial values.
    const double r1 = g - lambda * slope - g0;
    const double r2 = g_prev - lambda_prev * slope - g0;
    const double l2 = lambda * lambda;
    const double p2 = lambda_prev * lambda_prev;
    const double a = (r1 / l2 - r2 / p2) / (lambda - lambda_prev);
    const double b = (-lambda_prev * r1 / l2 + lambda * r2 / p2) / (lambda - lambda_prev);
    if (a == 0.0) {
      t = -slope / (2.0 * b);
    } else {
      const double disc = b * b - 3.0 * a * slope;
      if (disc < 0.0)
        t = kMaxCut * lambda;
      else if (b <= 0.0)
        t = (std::sqrt(disc) - b) / (3.0 * a);
      else
        t = -slope / (std::sqrt(disc) + b);
    }
    if (std::isnan(t)) t = kMaxCut * lambda;  // an infinite value among the two points
    if (kMinCut * lambda > t) t = kMinCut * lambda;
    if (kMaxCut * lambda < t) t = kMaxCut * lambda;
    step = t;
    if (t < minstep) return {step, g, false};
    lambda_prev = lambda;
    g_prev = g;
  }
}

}  // namespace torvale::solvers::detail
