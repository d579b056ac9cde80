/*
 * Looks for a basis whose solution is accurate enough against an already solved global economy,
 * and hands the solve of the chosen basis back to the run. The states for judging are simulated
 * once; the search then works through three callbacks that fit a start, solve it by Newton steps
 * and judge the result. Solving and judging share the current model and the list of kept solves,
 * so a judgement has to follow directly on the successful solve it belongs to. The stage function
 * then puts the chosen basis into the model and the findings into the run's outcome.
 */
#include "driver/accuracy_solve.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "diagnostics/euler_errors.hpp"
#include "display/console_progress.hpp"
#include "display/observer_tee.hpp"
#include "display/solver_progress.hpp"
#include "driver/pipeline.hpp"
#include "driver/work_budget.hpp"
#include "start/continuation.hpp"
#include "start/global_start.hpp"

namespace torvale::driver {

namespace {

// The global economy's states the tries are judged at: its own paths after
// a burn-in (the run's simulation follows the basis' policy, which for a
// basis that meets the target is the same economy).
constexpr int kStatePaths = 100, kStatePeriods = 200, kStateBurnIn = 100;
// Fixed, so that a repeated run starts the simulation from the same random stream.
constexpr std::int32_t kStateSeed = 20270106;
// Newton steps a try may take: from the last basis' solution or the global
// solution's fit a root is a few steps away where there is one.
constexpr int kTryNewtonSteps = 100;

// The window of the solvers, and the log lines of the try kept for later.
class TryProgress final : public display::ProgressSink {
 public:
  explicit TryProgress(display::Console& console) : window_(console, nullptr) {}
  void clear() override { window_.clear(); }
  void at(int row, int col, std::string_view line) override { window_.at(row, col, line); }
  void log(std::string_view line) override { lines_.emplace_back(line); }
  // Moving the list out leaves it empty, so the next try starts collecting afresh.
  std::vector<std::string> take_lines() { return std::move(lines_); }

 private:
  display::ConsoleProgress window_;
  std::vector<std::string> lines_;
};

// Two significant digits, e.g. 0.00012 becomes 1.2e-04; the longest double in this form fits the
// buffer easily.
std::string figure(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1e", v);
  return buf;
}

}  // namespace

AccuracySolve solve_for_accuracy(const model::ModelState& target, const accuracy::AccuracyOptions& options,
                                 const solvers::QnOptions& qn, const GlobalStage& global,
                                 display::Console& console, const toolbox::Team& team, bool fast,
                                 solvers::IterationObserver* also) {
  AccuracySolve out;
  // The global solution must exist before this is called, since the simulation, the starts and the
  // verification all read it.
  const global::GlobalSolution& g = *global.judge.solution;
  // The states of the global economy.
  std::vector<std::pair<double, double>> pairs;
  global::ErgodicRun run;
  run.paths = kStatePaths;
  run.periods = kStatePeriods;
  run.burn_in = kStateBurnIn;
  run.ptrans = target.mca ? &target.ptrans : nullptr;
  run.rho = target.rho;
  run.sigma = target.sigma;
  run.quantiles = false;
  run.states = &pairs;
  global::simulate_ergodic(g, target.kstar, run, numlib::RandomStream(kStateSeed), team);
  std::vector<diagnostics::State> states;
  states.reserve(pairs.size());
  // States outside the target's own bounds in z and k are dropped, so they do not count in a try's
  // errors; the bounds themselves belong to the domain.
  for (const auto& [z, k] : pairs)
    if (z >= target.zmin && z <= target.zmax && k >= target.kmin && k <= target.kmax)
      states.push_back({z, k});

  TryProgress progress(console);
  display::SolverProgress drawn(progress);
  display::IterationTee observer(drawn, also);
  // These totals live outside the callback because each try builds its own budget. Passing them on
  // makes the budget cover the search as a whole: after a try that ends at 12 iterations, the next
  // one begins at 12.
  double spent = 0.0;
  int iterations = 0;
  std::optional<model::ModelState> current;  // the model of the try being solved
  std::vector<std::pair<results::SolveOutcome, std::vector<std::string>>> kept;  // per solved try

  const accuracy::GlobalFit fit = [&](const model::Basis& b) {
    return start::global_start(start::stage_model(target, b, target.sigma), g);
  };
  const accuracy::TrySolver solve = [&](const model::Basis& b, std::span<const double> x0,
                                        bool& stop) -> std::optional<std::vector<double>> {
    // Stored outside the callback because the judge reads it after this call has returned. The
    // next try replaces it, so no reference to it may outlive the try.
    current = start::stage_model(target, b, target.sigma);
    const model::ModelState& sm = *current;
    Workers workers(sm, team, fast);
    const std::vector<double> start(x0.begin(), x0.end());
    results::SolveOutcome solved{solvers::NewtonSummary{}, std::vector<double>(start.size(), 0.0)};
    WorkBudget budget(observer, workers.pool, integrands_per_residual(sm), spent, iterations);
    solvers::NewtonOptions newton;
    newton.max_iterations = kTryNewtonSteps;
    solve_into(sm, workers, start, qn, budget, solved, newton);
    // Counted before success is known, so the work of failed tries is included, as it is in the
    // totals below.
    out.residuals += workers.pool.residuals();
    spent = budget.spent();
    iterations = budget.iterations();
    stop = budget.exhausted();
    const bool ok = std::visit([](const auto& s) { return start::stage_solved(s); }, solved.summary);
    // Taken before the failure return; otherwise the lines of a failed try would turn up in the
    // log of the next solved one.
    std::vector<std::string> lines = progress.take_lines();
    if (!ok) return std::nullopt;
    // Copied first, because the outcome itself is moved into the kept list on the next line.
    std::vector<double> x = solved.solution;
    kept.emplace_back(std::move(solved), std::move(lines));
    return x;
  };
  // Relies on the last solve having succeeded: the model is that of the latest try and the last
  // kept entry must be its outcome.
  const accuracy::TryJudge judge = [&](std::span<const double> coef, accuracy::Try& t) {
    const model::ModelState& sm = *current;
    diagnostics::EulerErrorTeam ev(sm, coef.data(), team);
    double worst = 0.0;
    for (const diagnostics::EulerError& e : ev.at(states)) {
      const double a = std::fabs(e.error);
      // The negated comparison is also true for a NaN, which a plain greater-than would pass over.
      // It counts as infinity, so errors of 0.02, NaN and 0.01 give infinity as the worst. Without
      // states the worst stays 0.
      if (!(a <= worst)) worst = std::isnan(a) ? std::numeric_limits<double>::infinity() : a;
    }
    t.euler_max = worst;
    const verify::Verification v = verify::verify(sm, coef.data(), g, states, {}, team);
    t.verified = v.passed();
    t.difference = std::max(v.central.max, v.simulated.max);
    // The try's solve, in order with the solved tries.
    kept.back().first.solution.assign(coef.begin(), coef.end());
  };
  out.search = accuracy::search_basis(model::basis_of(target), options, fit, solve, judge);
  // The solve of the try the run goes on with.
  if (out.search.chosen >= 0) {
    // The chosen index counts all tries, but only solved ones were kept, so the solved tries up to
    // it are counted. With solved, failed, solved and the third chosen, the index goes 0, 0, 1 and
    // picks the second kept entry.
    int solved_index = -1;
    for (int i = 0; i <= out.search.chosen; ++i)
      if (out.search.tried[static_cast<std::size_t>(i)].solved) ++solved_index;
    out.solve = std::move(kept[static_cast<std::size_t>(solved_index)].first);
    out.log_lines = std::move(kept[static_cast<std::size_t>(solved_index)].second);
  }
  return out;
}

// Reads reached and reached_error, which accuracy_stage() does not fill in; they have to be set
// before this text is made. A basis with a count of 0 stands for a search that chose nothing.
std::string accuracy_text(const results::AccuracyRecord& a) {
  std::string line = "accuracy: ";
  if (a.reached)
    line += a.basis.text() + " reaches " + figure(a.reached_error) + " at the simulated states (target " +
            figure(a.target) + ")";
  else if (a.basis.count() > 0)
    line += "no basis reaches " + figure(a.target) + ": the best, " + a.basis.text() + ", reaches " +
            figure(a.reached_error) + " at the simulated states";
  else
    line += "no basis of the settings' kind could be solved";
  return line + "; tried " + a.tried;
}

// The model changes only when a basis was chosen. Otherwise it keeps its old basis and the
// returned solve is left unfilled, so a caller has to look at the chosen index first.
AccuracySolve accuracy_stage(model::ModelState& ms, double target, const solvers::QnOptions& qn,
                             const GlobalStage& global, display::Console& console, const toolbox::Team& team,
                             bool fast, results::RunOutcome& outcome) {
  accuracy::AccuracyOptions ao;
  ao.target = target;
  AccuracySolve a = solve_for_accuracy(ms, ao, qn, global, console, team, fast);
  const accuracy::SearchOutcome& s = a.search;
  outcome.accuracy.emplace();
  outcome.accuracy->target = ao.target;
  outcome.accuracy->tries = s.tried;
  outcome.accuracy->tried = accuracy::tried_text(s);
  outcome.accuracy->search_reached = s.reached;
  if (s.chosen >= 0) {
    outcome.accuracy->basis = s.tried[static_cast<std::size_t>(s.chosen)].basis;
    model::set_basis(ms, outcome.accuracy->basis);
    // Comes after the new basis is set, so that what it derives belongs to that basis and not the
    // previous one.
    ms.derive_domain();
  }
  return a;
}

}  // namespace torvale::driver
