/*
 * Solves the model from coefficients fitted to the global solution and reports whether that
 * worked. The fit becomes the run's recorded start, a first solve fills the outcome, and a
 * least-squares solve may be repeated from where it stopped with a looser gradient tolerance. Both
 * solves draw on one work budget, so an exhausted budget rules out the second.
 */
#include "driver/global_fit_solve.hpp"

#include <utility>
#include <variant>

#include "driver/work_budget.hpp"
#include "start/continuation.hpp"

namespace torvale::driver {

namespace {
constexpr int kNewtonSteps = 100;
}  // namespace

std::string solve_from_global_fit(const model::ModelState& ms, Workers& workers, std::vector<double> fit,
                                  std::vector<double> solution, const solvers::QnOptions& qn,
                                  solvers::IterationObserver& progress, results::RunOutcome& outcome) {
  outcome.start.coefficients = std::move(fit);
  outcome.start.global_fit = true;
  // The caller's array has to be in place before solving, since the solver writes its solution
  // there.
  outcome.solve = results::SolveOutcome{solvers::NewtonSummary{}, std::move(solution)};
  solvers::NewtonOptions newton;
  newton.max_iterations = kNewtonSteps;
  WorkBudget budget(progress, workers.pool, integrands_per_residual(ms), 0.0);
  solve_into(ms, workers, outcome.start.coefficients, qn, budget, outcome.solve, newton,
             LeastSquaresMethod::gauss_newton);
  // The loosened second solve is the quasi-Newton minimiser's remedy.
  if (!budget.exhausted() && outcome.solve.least_squares() && !gauss_newton_takes(ms) &&
      start::solve_again_loosened(outcome.solve.quasi_newton(), qn)) {
    // As a continuation's stage: stopped below what the rounding of the
    // tiny objective lets it see, at a point the default tolerance takes.
    const solvers::QnSummary first = outcome.solve.quasi_newton();
    // A copy, because the second solve starts from this point while overwriting outcome.solve.
    const std::vector<double> stopped = outcome.solve.solution;
    solvers::QnOptions loose = qn;
    loose.qn_gradtol = solvers::kQnDefaultGradtol;
    solve_into(ms, workers, stopped, loose, budget, outcome.solve);
    solvers::QnSummary& second = std::get<solvers::QnSummary>(outcome.solve.summary);
    // The second solve's summary replaced the first, so its counts are added back: 40 and then 25
    // iterations report as 65.
    second.iterations += first.iterations;
    second.objective_evaluations += first.objective_evaluations;
  }
  if (outcome.accepted()) return {};
  return "--start global: the solver did not converge from the basis fitted to the global solution (" +
         std::visit([](const auto& s) { return std::string(s.message()); }, outcome.solve.summary) +
         "): this basis may have no root near the equilibrium; try a larger basis or --kdomain auto";
}

}  // namespace torvale::driver
