#include "driver/continued_solve.hpp"

#include <string_view>
#include <utility>

#include "diagnostics/equilibrium_check.hpp"
#include "driver/console_progress.hpp"
#include "driver/observer_tee.hpp"
#include "driver/pipeline.hpp"
#include "driver/solver_progress.hpp"
#include "toolbox/report.hpp"

namespace torvale::driver {

namespace {

// Rows of the progress window below the solvers' own lines.
constexpr int kStageRow = 7;
constexpr int kLastStageRow = 8;

// The window of the solvers with the stage above its own lines kept in
// view, and the log lines kept for later instead of written.
class StageProgress final : public ProgressSink, public start::ContinuationObserver {
 public:
  explicit StageProgress(Console& console) : console_(console), window_(console, nullptr) {}

  void clear() override {
    window_.clear();
    draw();
  }
  void at(int row, int col, std::string_view line) override { window_.at(row, col, line); }
  void log(std::string_view line) override { lines_.emplace_back(line); }

  void stage_started(int index, const start::Stage& stage) override {
    lines_.clear();
    current_ = "Stage " + report::I(3, index + 1) + ": " + start::stage_name(stage);
    console_.clear();
    draw();
  }
  void stage_ended(int index, const start::StageRecord& r) override {
    last_ = "Stage " + report::I(3, index + 1) + (r.success ? " solved" : " failed") + ": code " +
            std::to_string(r.code) + ", " + std::to_string(r.iterations) + " iterations";
    draw();
  }

  std::vector<std::string> take_lines() { return std::move(lines_); }

 private:
  void draw() {
    if (!current_.empty()) window_.at(kStageRow, 2, current_);
    if (!last_.empty()) window_.at(kLastStageRow, 2, last_);
  }

  Console& console_;
  ConsoleProgress window_;
  std::string current_, last_;
  std::vector<std::string> lines_;
};

// Newton steps a stage short of the target may take: a continuation stage
// converges in a few (the sweeps' successful ones in well under a hundred);
// one that wanders on has failed, and letting it run to FIXVMN's own limit
// costs minutes.
constexpr int kStageNewtonSteps = 300;

struct StageGivenUp {};

// The solvers' progress, and the end of a Newton stage that runs too long.
class StageObserver final : public solvers::IterationObserver {
 public:
  explicit StageObserver(solvers::IterationObserver& progress) : progress_(progress) {}
  void limit(int steps) { limit_ = steps; }
  const solvers::NewtonIteration& last() const { return last_; }

  void on(const solvers::NewtonIteration& it) override {
    progress_.on(it);
    last_ = it;
    if (limit_ > 0 && it.event == solvers::NewtonIteration::Event::iterate && it.iteration > limit_)
      throw StageGivenUp{};
  }
  void on(const solvers::QnIteration& it) override { progress_.on(it); }
  void on(const solvers::SearchIteration& it) override { progress_.on(it); }

 private:
  solvers::IterationObserver& progress_;
  int limit_ = 0;
  solvers::NewtonIteration last_;
};

// A gradient tolerance tighter than the default (kContinuedQnGradtol, or
// one of QNP.txt) can lie below what the rounding of a tiny objective lets
// the minimiser reach: it then stops with no further decrease possible at a
// fit as good as the basis gives. When the default test would accept that
// point, the stage is solved again from it with the default tolerance.
bool loosen_after(const results::SolveOutcome& solved, const solvers::QnOptions& qn) {
  if (!solved.least_squares()) return false;
  const solvers::QnSummary& s = solved.quasi_newton();
  return s.termination == solvers::Termination::line_search_failed &&
         qn.qn_gradtol < solvers::kQnDefaultGradtol && s.max_relative_gradient < solvers::kQnDefaultGradtol;
}

// A stage's own record kept beside the continuation's.
struct Kept {
  start::Stage stage;
  results::SolveOutcome solve;
  std::vector<std::string> lines;
};

}  // namespace

std::string stage_text(int index, const start::StageRecord& r) {
  return "stage " + std::to_string(index + 1) + ": " + start::stage_name(r.stage) + ": code " +
         std::to_string(r.code) + ", iterations " + std::to_string(r.iterations) + ", " +
         (r.success ? "solved" : "failed") + " (" + r.message + ")";
}

ContinuedSolve solve_by_continuation(const model::ModelState& target, const solvers::QnOptions& qn,
                                     const std::optional<results::StoredSolution>& from, Console& console,
                                     numlib::ErrorState& err, int threads, bool fast,
                                     solvers::IterationObserver* also) {
  StageProgress progress(console);
  SolverProgress drawn(progress);
  IterationTee shown(drawn, also);
  StageObserver observer(shown);
  ContinuedSolve out;
  std::optional<Kept> last_run, last_target, last_failed;
  const toolbox::Team check_team(threads);  // the stages' checks

  const start::StageSolver stage_solver = [&](const start::Stage& stage, const model::ModelState& sm,
                                              std::span<const double> x0) {
    Workers workers(sm, threads, fast);
    const std::vector<double> start(x0.begin(), x0.end());
    results::SolveOutcome solved{solvers::NewtonSummary{}, std::vector<double>(start.size(), 0.0)};
    observer.limit(sm.lsq || stage.target ? 0 : kStageNewtonSteps);
    try {
      solve_into(sm, workers, start, qn, err, observer, solved);
    } catch (const StageGivenUp&) {
      // The iterate at the top of the step it stopped at, as FIXVMN left it.
      const solvers::NewtonIteration& it = observer.last();
      solvers::NewtonSummary sum;
      sum.termination = solvers::Termination::iteration_limit;
      sum.max_abs_f = it.max_abs_f;
      sum.max_relative_step = it.max_relative_step;
      sum.max_relative_gradient = it.max_relative_gradient;
      sum.half_sum_of_squares = it.half_sum_of_squares;
      sum.iterations = it.iteration;
      solved.summary = sum;
    }
    if (loosen_after(solved, qn)) {
      // Solved again from where the minimiser stopped, with the default
      // tolerance; both runs count as the stage's solve.
      const solvers::QnSummary first = solved.quasi_newton();
      const std::vector<double> stopped = solved.solution;
      solvers::QnOptions loose = qn;
      loose.qn_gradtol = solvers::kQnDefaultGradtol;
      solve_into(sm, workers, stopped, loose, err, observer, solved);
      solvers::QnSummary& second = std::get<solvers::QnSummary>(solved.summary);
      second.iterations += first.iterations;
      second.objective_evaluations += first.objective_evaluations;
    }
    out.residuals += workers.pool.residuals();
    start::StageOutcome r;
    r.code = solved.code();
    r.iterations = solved.iterations();
    r.message = std::visit([](const auto& s) { return std::string(s.message()); }, solved.summary);
    r.success = solved.converged();
    // A least-squares stage that can decrease its objective no further has
    // reached what the rounding of the objective lets the minimiser see: a
    // fit, which the stage check then judges like any other (the target's is
    // kept as the run's solution only when the check passes it).
    if (solved.least_squares() && solved.quasi_newton().termination == solvers::Termination::line_search_failed) {
      r.success = true;
      solved.fit_kept = true;
    }
    r.coefficients = solved.solution;
    last_run = Kept{stage, std::move(solved), progress.take_lines()};
    if (stage.target) last_target = last_run;
    if (!r.success) last_failed = last_run;
    return r;
  };
  const start::StageCheck stage_check = [&](const start::Stage& stage, const model::ModelState& sm,
                                            std::span<const double> x) -> std::optional<std::string> {
    const diagnostics::CheckSummary c = diagnostics::check_equilibrium(sm, x.data(), check_team);
    if (c.passed) return std::nullopt;
    // The stage's solve stays as it ended; only the continuation counts it as failed.
    (void)stage;
    last_failed = last_run;
    std::string why = "the check failed: " + c.failed.front();
    for (std::size_t i = 1; i < c.failed.size(); ++i) why += "; " + c.failed[i];
    return why;
  };

  const start::ContinuationOptions opt;
  if (from)
    out.continuation = start::continuation_from(target, from->basis, from->coefficients, from->scaled_box,
                                                stage_solver, stage_check, opt, &progress);
  else
    out.continuation = start::continuation(target, stage_solver, stage_check, opt, &progress);

  const model::Basis basis = model::basis_of(target);
  if (out.continuation.reached || last_target) {
    out.solve = std::move(last_target->solve);
    out.solve.fit_kept = out.solve.fit_kept && out.continuation.reached;
    out.log_lines = std::move(last_target->lines);
  } else {
    // The stage that failed last, its iterate in the target's basis.
    Kept& k = last_failed ? *last_failed : *last_run;
    out.solve = std::move(k.solve);
    out.solve.fit_kept = false;
    out.solve.solution = start::map_coefficients(k.stage.basis, out.solve.solution, basis);
    out.log_lines = std::move(k.lines);
  }
  return out;
}

}  // namespace torvale::driver
