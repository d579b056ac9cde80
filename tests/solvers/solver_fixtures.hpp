#pragma once
// Counted evaluations and line-search cases for the solver tests.
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/calling_forms.hpp"

namespace torvale::solvers::solver_tests {

// A system routine over a callable (n, x, f), counting its calls and keeping
// the points it was called at. The callable returns the evaluation's status,
// or nothing for a system that never fails.
struct CountedSystem {
  using Body = std::function<model::EvalStatus(int n, const double* x, double* f)>;
  CountedSystem() = default;
  template <class Fn>
  explicit CountedSystem(Fn f) : body(wrap(std::move(f))) {}

  template <class Fn>
  static Body wrap(Fn f) {
    if constexpr (std::is_void_v<std::invoke_result_t<Fn&, int, const double*, double*>>) {
      return [f](int n, const double* x, double* r) mutable {
        f(n, x, r);
        return model::EvalStatus::ok;
      };
    } else {
      return Body(std::move(f));
    }
  }

  Body body;
  int calls = 0;
  std::vector<std::vector<double>> points;
  bool keep_points = true;

  model::SystemFn fn() {
    return [this](int m, int n, const double* x, double* f) {
      (void)m;
      ++calls;
      if (keep_points) points.emplace_back(x, x + n);
      return body(n, x, f);
    };
  }
};

struct CountedObjective {
  using Body = std::function<model::ObjectiveValue(int n, const double* x)>;
  CountedObjective() = default;
  explicit CountedObjective(Body b) : body(std::move(b)) {}

  Body body;
  int calls = 0;
  std::vector<std::vector<double>> points;

  model::ObjectiveFn fn() {
    return [this](int n, const double* x) {
      ++calls;
      points.emplace_back(x, x + n);
      return body(n, x);
    };
  }
};

}  // namespace torvale::solvers::solver_tests

namespace torvale::solvers::solver_tests {

// One line-search problem in one variable from x = 0 along dx = 1, so that
// the trial points are the step lengths themselves. merit(p) is the value at
// the point p (g of a system, or the objective); fails(p) marks points that
// cannot be evaluated (reported as failed, NaN returned).
struct LineSearchCase {
  const char* name;
  double g0;     // merit at x = 0
  double slope;  // grad, so that grad' dx = slope
  double minstep;
  std::function<double(double)> merit;
  std::function<bool(double)> fails;
  std::vector<double> points;  // expected trial points, in order
  double step;                 // expected step
  double dx_after;             // dx on return
  bool backed_out;             // the back-off fell below minstep
};

inline std::vector<LineSearchCase> line_search_cases() {
  const double inf = std::numeric_limits<double>::infinity();
  const auto never = [](double) { return false; };
  const auto always = [](double) { return true; };
  const auto at_one = [](double high, double low) {
    return [high, low](double p) { return p == 1.0 ? high : low; };
  };
  const auto table = [](double at1, double at01, double rest) {
    return [=](double p) { return p == 1.0 ? at1 : p == 0.1 ? at01 : rest; };
  };
  return {
      {"FullStepAccepted", 1.0, -1.0, 1e-11, at_one(0.5, 0.5), never, {1.0}, 1.0, 1.0, false},
      // A merit quadratic in the step: the quadratic backtrack is its minimiser.
      {"QuadraticMinimiser",
       1.0,
       -2.0,
       1e-11,
       [](double p) { return 1.0 - 2.0 * p + 4.0 * p * p; },
       never,
       {1.0, 0.25},
       0.25,
       1.0,
       false},
      // The quadratic step 0.025 is raised to 0.1; the cubic then finds 0.025.
      {"QuadraticStepRaisedToTenth",
       1.0,
       -2.0,
       1e-11,
       [](double p) { return 1.0 - 2.0 * p + 40.0 * p * p; },
       never,
       {1.0, 0.1, 0.025},
       0.025,
       1.0,
       false},
      // A value just above the sufficient-decrease bound but below g0 asks
      // for a step above one half.
      {"QuadraticStepCutToHalf",
       1.0,
       -2.0,
       1e-11,
       at_one(1.0 - 1e-4, 0.5),
       never,
       {1.0, 0.5},
       0.5,
       1.0,
       false},
      // A cubic merit: the cubic backtrack is its local minimiser.
      {"CubicMinimiser",
       1.0,
       -1.0,
       1e-11,
       [](double p) { return 1.0 - p + 10.0 * p * p - 7.5 * p * p * p; },
       never,
       {1.0, 0.2, (20.0 - std::sqrt(310.0)) / 45.0},
       (20.0 - std::sqrt(310.0)) / 45.0,
       1.0,
       false},
      {"CubicStepRaisedToTenthOfStep",
       1.0,
       -1.0,
       1e-11,
       table(100.0, 50.0, 0.0),
       never,
       {1.0, 0.1, 0.1 * 0.1},
       0.1 * 0.1,
       1.0,
       false},
      {"CubicStepCutToHalfOfStep",
       1.0,
       -1.0,
       1e-11,
       table(100.0, 0.999995, 0.0),
       never,
       {1.0, 0.1, 0.5 * 0.1},
       0.5 * 0.1,
       1.0,
       false},
      // Trial points without a finite value, never reported as failed: the
      // search backs off from them and never accepts one.
      {"NaNTrialIsPassedOver",
       1.0,
       -1.0,
       1e-11,
       table(100.0, std::nan(""), 0.0),
       never,
       {1.0, 0.1, 0.05},
       0.05,
       1.0,
       false},
      {"InfiniteTrialIsPassedOver",
       1.0,
       -1.0,
       1e-11,
       table(100.0, inf, 0.0),
       never,
       {1.0, 0.1, 0.05},
       0.05,
       1.0,
       false},
      {"NaNFullStepIsBackedOff",
       1.0,
       -1.0,
       1e-11,
       at_one(std::nan(""), 0.5),
       never,
       {1.0, 0.75},
       1.0,
       0.75,
       false},
      {"TrialsWithoutValueDownToMinstepFail",
       1.0,
       -1.0,
       0.03,
       [](double p) { return p == 1.0 ? 100.0 : std::nan(""); },
       never,
       {1.0, 0.1, 0.05},
       0.025,
       1.0,
       false},
      {"NaNSlopeFailsWithoutATrial", 1.0, std::nan(""), 1e-11, at_one(0.5, 0.5), never, {}, 0.0, 1.0, true},
      {"BacktrackBelowMinstepFails",
       1.0,
       -1.0,
       0.05,
       at_one(100.0, 100.0),
       never,
       {1.0, 0.1},
       0.1 * 0.1,
       1.0,
       false},
      // Points beyond 0.6 cannot be evaluated: dx is cut to 0.5625, and the
      // value 0.49992 there fails the test with the slope of the full
      // direction (bound 0.4999) though it would pass with the slope of the
      // cut one (0.49994375).
      {"BackOffShortensDirection",
       0.5,
       -1.0,
       1e-11,
       [](double p) { return p > 0.4 ? 0.49992 : 0.005; },
       [](double p) { return p > 0.6; },
       {1.0, 0.75, 0.5625, 0.28125},
       0.5,
       0.5625,
       false},
      {"BackOffBelowMinstepFails",
       1.0,
       -1.0,
       0.3,
       at_one(1.0, 1.0),
       always,
       {1.0, 0.75, 0.5625, 0.421875, 0.31640625, 0.2373046875},
       0.2373046875,
       1.0,
       true},
      {"MinstepAboveOneFailsAtOnce", 1.0, -1.0, 2.0, at_one(1.0, 1.0), always, {1.0}, 1.0, 1.0, true},
  };
}

}  // namespace torvale::solvers::solver_tests

namespace torvale::solvers::solver_tests {

// Sums of squares with known minima, for every minimiser: m residuals of n
// unknowns with their Jacobian (column-major), a start, the minimiser and
// the minimum of F = f'f.
struct LeastSquaresCase {
  const char* name;
  int m, n;
  std::function<void(const double* x, double* f)> residuals;
  std::function<void(const double* x, double* J)> jacobian;
  std::vector<double> x0, xmin;
  double fmin;
};

inline std::vector<LeastSquaresCase> least_squares_cases() {
  // A straight line through (t, y) = (0, 1), (1, 3), (2, 2), (3, 5), (4, 4):
  // intercept 1.4, slope 0.8, residuals .4 -.8 1 -1.2 .6.
  static const double ty[5] = {1.0, 3.0, 2.0, 5.0, 4.0};
  return {
      {"Rosenbrock",
       2,
       2,
       [](const double* x, double* f) {
         f[0] = 10.0 * (x[1] - x[0] * x[0]);
         f[1] = 1.0 - x[0];
       },
       [](const double* x, double* J) {
         J[0] = -20.0 * x[0], J[1] = -1.0;  // d/dx0
         J[2] = 10.0, J[3] = 0.0;           // d/dx1
       },
       {-1.2, 1.0},
       {1.0, 1.0},
       0.0},
      {"LineThroughFivePoints",
       5,
       2,
       [](const double* x, double* f) {
         for (int i = 0; i < 5; ++i) f[i] = x[0] + x[1] * i - ty[i];
       },
       [](const double*, double* J) {
         for (int i = 0; i < 5; ++i) J[i] = 1.0, J[5 + i] = i;
       },
       {0.0, 0.0},
       {1.4, 0.8},
       3.6},
      // y = 2 exp(-t / 2) at t = 0..5, fitted by a exp(-b t).
      {"ExponentialDecay",
       6,
       2,
       [](const double* x, double* f) {
         for (int i = 0; i < 6; ++i) f[i] = x[0] * std::exp(-x[1] * i) - 2.0 * std::exp(-0.5 * i);
       },
       [](const double* x, double* J) {
         for (int i = 0; i < 6; ++i) {
           J[i] = std::exp(-x[1] * i);
           J[6 + i] = -x[0] * i * std::exp(-x[1] * i);
         }
       },
       {1.0, 1.0},
       {2.0, 0.5},
       0.0},
  };
}

}  // namespace torvale::solvers::solver_tests
