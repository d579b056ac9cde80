#pragma once
// The solve of a run that asks for an accuracy (--accuracy TOL): bases of
// the settings' kind in increasing size, each solved and judged against the
// target at the global economy's states and against the global solution
// (accuracy/basis_search.hpp decides), on the run's team. The tries show in
// the progress window; the log gets the solver's lines of the basis chosen,
// so it reads like a run of that basis.
#include <string>
#include <vector>

#include "accuracy/basis_search.hpp"
#include "display/console.hpp"
#include "driver/global_stage.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "solvers/observer.hpp"
#include "solvers/qn.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::driver {

struct AccuracySolve {
  accuracy::SearchOutcome search;
  results::SolveOutcome solve;         // the chosen try's (empty solution when none was solved)
  std::vector<std::string> log_lines;  // its solver's log lines
  long long residuals = 0;             // residuals evaluated in all tries
};

// target: the settings' model (its basis gives the kind); global: its solved global solution.
AccuracySolve solve_for_accuracy(const model::ModelState& target, const accuracy::AccuracyOptions& options,
                                 const solvers::QnOptions& qn, const GlobalStage& global,
                                 display::Console& console, const toolbox::Team& team, bool fast,
                                 solvers::IterationObserver* also = nullptr);

// --accuracy as a stage of a run: the search for target, recorded in
// outcome.accuracy (the target, the tries, the basis chosen); ms takes the
// basis chosen, with its domain derived again.
AccuracySolve accuracy_stage(model::ModelState& ms, double target, const solvers::QnOptions& qn,
                             const GlobalStage& global, display::Console& console, const toolbox::Team& team,
                             bool fast, results::RunOutcome& outcome);

// The line for standard error (without "torvale: "): the basis chosen and
// the error reached, or the best basis when none reached the target; then
// the bases tried with theirs.
std::string accuracy_text(const results::AccuracyRecord& a);

}  // namespace torvale::driver
