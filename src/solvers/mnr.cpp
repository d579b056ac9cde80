/*
 * Finds a root of n equations in n unknowns by Newton steps whose length is cut until g = f'f/2
 * falls enough. Each pass forms the Jacobian J at x, solves J dx = -f for the direction, builds
 * the gradient of g from the same J and f, and lets MNRSTEP choose how far to go; x moves only
 * after that search succeeds. The residual array f is shared: the line search overwrites it with
 * trial values, so f is evaluated again at the new x before the next pass relies on it. The
 * observer is asked at several points of a pass and can end the solve there.
 */
#include "solvers/mnr.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "numlib/linear.hpp"
#include "solvers/jacobian.hpp"
#include "solvers/line_search.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::solvers {

void MNRSTEP(int n, const double* x, double* dx, const double* grad, double gold, double minstep,
             const model::SystemFn& fcn, double& step, double* f, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(static_cast<std::size_t>(n));
    work = own.data();
  }
  // Each trial writes its residuals into the caller's f, so after a failed search f belongs to a
  // rejected point and not to x.
  const auto merit = [&](const double* xt) {
    const model::EvalStatus status = fcn(n, n, xt, f);
    return model::ObjectiveValue(half_sum_of_squares(n, f), status);
  };
  step = detail::backtrack(n, x, dx, grad, gold, minstep, merit, work).step;
}

std::string NewtonOptions::validate() const {
  if (max_iterations < 0)
    return toolbox::below_text("max_iterations", max_iterations, 0, "0 leaves the solver's own limit");
  return {};
}

NewtonSummary FIXVMN(int n, const double* x0, const model::SystemFn& system, double* x,
                     IterationObserver& observer, const model::JacobianFn& jacobian,
                     const NewtonOptions& options) {
  // Checked before the arrays are sized: a negative n would turn into a huge size_t below.
  if (n < 1) throw std::invalid_argument("FIXVMN: the system needs at least one equation");
  if (const std::string why = options.validate(); !why.empty()) throw std::invalid_argument("FIXVMN: " + why);

  NewtonSummary s;
  // Line-search trials and the calls made by CDJAC pass through this wrapper too, so they are
  // counted along with the evaluations at the iterates.
  const model::SystemFn fcn = [&](int m, int nn, const double* xx, double* ff) {
    ++s.residual_evaluations;
    return system(m, nn, xx, ff);
  };

  const auto un = static_cast<std::size_t>(n);
  std::vector<double> f(un), dx(un), grad(un), rhs(un), xt(un), J(un * un);
  for (int i = 0; i < n; ++i) x[i] = x0[i];

  NewtonIteration report;
  const auto notify = [&](NewtonIteration::Event e) {
    report.event = e;
    report.iteration = s.iterations;
    report.max_abs_f = s.max_abs_f;
    report.half_sum_of_squares = s.half_sum_of_squares;
    report.max_relative_step = s.max_relative_step;
    report.max_relative_gradient = s.max_relative_gradient;
    return observer.on(report) == Next::stop;
  };

  // Whether the last evaluation at the iterate (or of the Jacobian) failed:
  // as the model reports it, or with a residual that is not finite.
  const auto evaluate_at_x = [&] {
    return model::failed(fcn(n, n, x, f.data())) || !all_finite(n, f.data());
  };
  // A failed start point does not return at once: the loop first reports it as an iterate, then
  // ends.
  bool failed = evaluate_at_x();
  s.max_abs_f = max_abs(n, f.data());
  double gold = half_sum_of_squares(n, f.data());
  s.half_sum_of_squares = gold;
  report.evaluation_failed = failed;
  Termination end = Termination::evaluation_failed;
  bool stopped = notify(NewtonIteration::Event::started);
  while (!stopped && s.iterations < kMnrMaxIterations) {
    report.evaluation_failed = failed;
    if ((stopped = notify(NewtonIteration::Event::iterate))) break;
    // With max_iterations 3 the steps at counters 1, 2 and 3 are taken, and the solve ends when
    // the counter reaches 4.
    if (options.max_iterations > 0 && s.iterations > options.max_iterations) {
      end = Termination::iteration_limit;
      break;
    }
    if (failed) {
      end = Termination::evaluation_failed;
      break;
    }

    failed = model::failed(jacobian ? jacobian(n, x, J.data()) : CDJAC(n, n, x, fcn, J.data()));
    for (int j = 0; j < n && !failed; ++j)
      failed = !all_finite(n, J.data() + static_cast<std::ptrdiff_t>(j) * n);
    report.evaluation_failed = failed;
    if ((stopped = notify(NewtonIteration::Event::jacobian))) break;
    if (failed) {
      end = Termination::jacobian_failed;
      break;
    }

    for (int i = 0; i < n; ++i) rhs[i] = -f[i];
    // Only a singular matrix (or a direction that is not finite) stops the
    // iteration; an ill-conditioned one is used as solved.
    const numlib::LinearOutcome solved = numlib::solve_refined(n, J.data(), n, rhs.data(), 1, dx.data());
    if (solved.status == numlib::LinearStatus::singular || !all_finite(n, dx.data())) {
      end = Termination::singular_jacobian;
      break;
    }

    // J is stored by column, so entry i of J'f is the dot product of column i with f, which still
    // holds the residuals at x here. For an exact solve the slope grad'dx is -f'f, that is -2
    // gold, so dx points downhill.
    for (int i = 0; i < n; ++i) {
      const double* column = J.data() + static_cast<std::ptrdiff_t>(i) * n;
      double sum = 0.0;
      for (int j = 0; j < n; ++j) sum += column[j] * f[j];
      grad[i] = sum;
    }
    s.max_relative_gradient = GRADTEST(n, grad.data(), x, s.half_sum_of_squares);
    const double minstep = MINSTEP2(n, x, dx.data());
    report.min_step = minstep;
    if ((stopped = notify(NewtonIteration::Event::direction))) break;

    double step = 0.0;
    MNRSTEP(n, x, dx.data(), grad.data(), gold, minstep, fcn, step, f.data(), xt.data());
    report.step = step;
    // A stop here drops the step just found: x has not moved yet.
    if ((stopped = notify(NewtonIteration::Event::step))) break;

    // The converged branch serves a start point already under kMnrTolerance, because the residual
    // test further down runs only after a step.
    if (step < minstep) {
      // No acceptable step. Small residuals count as converged; a small
      // relative gradient of g (with finite values) means a minimum of g that
      // is not a root.
      if (s.max_abs_f < kMnrTolerance)
        end = Termination::converged;
      else if (s.max_relative_gradient < kMnrMinimumGradient && !std::isnan(s.half_sum_of_squares) &&
               !has_nan(n, grad.data()))
        end = Termination::minimum_not_root;
      else
        end = Termination::line_search_failed;
      break;
    }

    // step is relative to dx as MNRSTEP left it. If the full step could not be evaluated and 0.75
    // of it was accepted, dx is already scaled by 0.75 and step is 1.
    for (int i = 0; i < n; ++i) xt[i] = x[i] + step * dx[i];
    s.max_relative_step = PARTEST(n, x, xt.data());
    for (int i = 0; i < n; ++i) x[i] = xt[i];

    failed = evaluate_at_x();
    s.max_abs_f = max_abs(n, f.data());
    s.half_sum_of_squares = half_sum_of_squares(n, f.data());
    gold = s.half_sum_of_squares;
    ++s.iterations;
    // The flag is tested as well because an evaluation reported as failed could still leave small
    // numbers in f.
    if (!failed && s.max_abs_f < kMnrTolerance) {
      end = Termination::converged;
      break;
    }
  }
  if (s.iterations >= kMnrMaxIterations) end = Termination::iteration_limit;
  s.termination = stopped ? Termination::stopped : end;
  return s;
}

}  // namespace torvale::solvers
