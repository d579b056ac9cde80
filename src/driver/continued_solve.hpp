#pragma once
// The solve of a run that starts from the perturbation or from a stored
// solution (--start): the automatic continuation through smaller bases and,
// when a stage fails, smaller sigmas, each stage solved by the solver the
// settings choose and checked like a solution of the run. The stages show in
// the progress window; the log gets the solver's lines of the stage the run
// reports, so it reads like a run from stored coefficients.
#include <optional>
#include <string>
#include <vector>

#include "display/console.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "results/stored_solution.hpp"
#include "solvers/observer.hpp"
#include "solvers/qn.hpp"
#include "start/continuation.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::driver {

struct ContinuedSolve {
  start::ContinuationOutcome continuation;
  // The solve the run reports: the target's when it was reached; otherwise
  // the last run of the target stage or, when it never ran, the stage that
  // failed last with its iterate carried into the target basis.
  results::SolveOutcome solve;
  std::vector<std::string> log_lines;  // the solver's log lines of that solve
  long long residuals = 0;             // residuals evaluated in all stages
};

// from: the stored solution to start from; none for the perturbation.
// team and fast: how each stage's solver and check spread and compute their
// work (the run's own team and kernel). also, when given, sees every stage's
// solver records (the progress line).
ContinuedSolve solve_by_continuation(const model::ModelState& target, const solvers::QnOptions& qn,
                                     const std::optional<results::StoredSolution>& from,
                                     display::Console& console, const toolbox::Team& team, bool fast = false,
                                     solvers::IterationObserver* also = nullptr);

// The --stats line of a stage (without "torvale: ").
std::string stage_text(int index, const start::StageRecord& r);

}  // namespace torvale::driver
