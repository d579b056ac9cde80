#pragma once
// Levenberg-Marquardt on a sum of squares with an analytic Jacobian: the
// Gauss-Newton step of the linearised residuals, damped towards the scaled
// gradient when the model of the sum does not predict its decrease.
#include <functional>
#include <string>

#include "model/calling_forms.hpp"
#include "solvers/observer.hpp"
#include "solvers/summary.hpp"

namespace torvale::solvers {

// The problem: m residuals f(x) of n unknowns (m >= n), their sum of
// squares the objective F = f'f.
struct LeastSquaresProblem {
  int m = 0, n = 0;
  // f (m) at x.
  std::function<model::EvalStatus(const double* x, double* f)> residuals;
  // J (m x n, column-major) at x: J(i, l) = d f_i / d x_l.
  std::function<model::EvalStatus(const double* x, double* J)> jacobian;
};

struct LevenbergMarquardtOptions {
  int max_iterations = 200;  // Jacobians formed at most
  // Converged when max_l |g_l| max(|x_l|, 1) / max(F, 1) falls below this,
  // g = 2 J'f the gradient of F (the quasi-Newton minimiser's test; off by
  // default: the objectives of a solved model are so small, 1e-17 to 1e-9,
  // that a gradient below any fixed bound can still be a step of 1e-6 away
  // from the minimum) ...
  double gradient_tolerance = 0.0;
  // ... or when a step moves no coefficient by more than this times
  // max(|x_l|, 1) (the step is taken when it lowers F) ...
  double step_tolerance = 1e-12;
  // ... or when an accepted step lowers F by less than this share of it.
  double function_tolerance = 1e-15;
  // The first damping, relative to the largest diagonal entry of J'J.
  double initial_damping = 1e-6;
  // Rejected steps in a row after which the minimiser gives up: the damping
  // then has grown by 2^(1 + 2 + ... ) far beyond any useful step.
  int max_rejections = 40;

  // An empty string when the options can be used, else why not.
  std::string validate() const;
};

struct LevenbergMarquardtSummary {
  // converged; evaluation_failed (the start point has no residuals);
  // jacobian_failed (a Jacobian with a failed or non-finite entry);
  // line_search_failed (no damping gave a decrease: the sum can fall no
  // further where it is evaluated, short of the tolerances); iteration_limit;
  // stopped (the observer).
  Termination termination = Termination::evaluation_failed;
  std::string message;                 // how it ended, in words
  double value = 0.0;                  // F = f'f at x
  double max_relative_gradient = 0.0;  // the gradient test at the last Jacobian
  int iterations = 0;                  // Jacobians formed
  long long residual_evaluations = 0;  // calls of `residuals`
};

// LevenbergMarquardt's state after each Jacobian; an observer that answers
// Next::stop ends the minimisation at x with Termination::stopped.
struct LeastSquaresIteration {
  int iteration = 0;
  double value = 0.0;  // F at the iterate
  double max_relative_gradient = 0.0;
  double damping = 0.0;  // relative to the largest diagonal entry of J'J
};

// Minimises F from x0 into x (x holds the last accepted iterate on every
// return). Trial points whose residuals fail or are not finite are treated
// as steps that do not decrease F. Throws std::invalid_argument for options
// that validate() refuses or a problem with m < n or n < 1.
LevenbergMarquardtSummary LevenbergMarquardt(const LeastSquaresProblem& problem, const double* x0, double* x,
                                             const LevenbergMarquardtOptions& options,
                                             IterationObserver& observer);

}  // namespace torvale::solvers
