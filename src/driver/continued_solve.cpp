#include "driver/continued_solve.hpp"

#include <string_view>
#include <utility>

#include "diagnostics/equilibrium_check.hpp"
#include "display/console_progress.hpp"
#include "display/observer_tee.hpp"
#include "display/solver_progress.hpp"
#include "driver/pipeline.hpp"
#include "driver/work_budget.hpp"
#include "toolbox/report.hpp"

namespace torvale::driver {

namespace {

// Rows of the progress window below the solvers' own lines.
constexpr int kStageRow = 7;
constexpr int kLastStageRow = 8;

// The window of the solvers with the stage above its own lines kept in
// view, and the log lines kept for later instead of written.
class StageProgress final : public display::ProgressSink, public start::ContinuationObserver {
 public:
  explicit StageProgress(display::Console& console) : console_(console), window_(console, nullptr) {}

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

  display::Console& console_;
  display::ConsoleProgress window_;
  std::string current_, last_;
  std::vector<std::string> lines_;
};

// A stage's own solve and log lines, kept beside the continuation's record.
struct Kept {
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
                                     const std::optional<results::StoredSolution>& from,
                                     display::Console& console, const toolbox::Team& team, bool fast,
                                     solvers::IterationObserver* also) {
  StageProgress progress(console);
  display::SolverProgress drawn(progress);
  display::IterationTee observer(drawn, also);
  ContinuedSolve out;
  std::vector<Kept> kept;  // per stage, in the order they ran
  const start::ContinuationOptions opt;
  // The continuation's stages share one bound on their work: a ladder that
  // does not converge gives up in about a minute instead of many.
  double spent = 0.0;
  int iterations = 0;

  const start::StageSolver stage_solver = [&](const start::Stage& stage, const model::ModelState& sm,
                                              std::span<const double> x0) {
    Workers workers(sm, team, fast);
    const std::vector<double> start(x0.begin(), x0.end());
    results::SolveOutcome solved{solvers::NewtonSummary{}, std::vector<double>(start.size(), 0.0)};
    WorkBudget budget(observer, workers.pool, integrands_per_residual(sm), spent, iterations);
    solve_into(sm, workers, start, qn, budget, solved, start::stage_newton_options(stage, opt),
               LeastSquaresMethod::gauss_newton);
    // The loosened second solve is the quasi-Newton minimiser's remedy.
    if (!budget.exhausted() && solved.least_squares() && !gauss_newton_takes(sm) &&
        start::solve_again_loosened(solved.quasi_newton(), qn)) {
      const solvers::QnSummary first = solved.quasi_newton();
      const std::vector<double> stopped = solved.solution;
      solvers::QnOptions loose = qn;
      loose.qn_gradtol = solvers::kQnDefaultGradtol;
      solve_into(sm, workers, stopped, loose, budget, solved);
      solvers::QnSummary& second = std::get<solvers::QnSummary>(solved.summary);
      second.iterations += first.iterations;
      second.objective_evaluations += first.objective_evaluations;
    }
    out.residuals += workers.pool.residuals();
    spent = budget.spent();
    iterations = budget.iterations();
    start::StageRecord r;
    r.budget_spent = budget.exhausted();
    r.code = solved.code();
    r.iterations = solved.iterations();
    r.message = std::visit([](const auto& s) { return std::string(s.message()); }, solved.summary);
    r.success = std::visit([](const auto& s) { return start::stage_solved(s); }, solved.summary);
    r.coefficients = solved.solution;
    kept.push_back(Kept{std::move(solved), progress.take_lines()});
    return r;
  };
  const start::StageCheck stage_check = [&](const start::Stage&, const model::ModelState& sm,
                                            std::span<const double> x) -> std::optional<std::string> {
    const diagnostics::CheckSummary c = diagnostics::check_equilibrium(sm, x.data(), team);
    if (c.passed()) return std::nullopt;
    // The stage's solve stays as it ended; only the continuation counts it as failed.
    const std::vector<std::string> failed = diagnostics::texts(c.reasons);
    std::string why = "the check failed: " + failed.front();
    for (std::size_t i = 1; i < failed.size(); ++i) why += "; " + failed[i];
    return why;
  };

  if (from)
    out.continuation = start::continuation_from(target, from->basis, from->coefficients, from->scaled_box,
                                                stage_solver, stage_check, opt, &progress);
  else
    out.continuation = start::continuation(target, stage_solver, stage_check, opt, &progress);

  // The solve of the stage the continuation reports, its iterate in the target's basis.
  const start::StageRecord& reported =
      out.continuation.stages.at(static_cast<std::size_t>(out.continuation.reported));
  Kept& k = kept[static_cast<std::size_t>(out.continuation.reported)];
  out.solve = std::move(k.solve);
  if (!reported.stage.target)
    out.solve.solution =
        start::map_coefficients(reported.stage.basis, out.solve.solution, model::basis_of(target));
  out.log_lines = std::move(k.lines);
  return out;
}

}  // namespace torvale::driver
