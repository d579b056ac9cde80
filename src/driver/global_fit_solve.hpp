#pragma once
// The solve of a run started from the global solution (--start global): the
// settings' basis fitted to it (start/global_start.hpp), then the settings'
// solver from there, as a run from stored coefficients. From that fit Newton
// converges in a few steps where the basis has a root near it; one that
// wanders on has none, and is stopped as the continuation's stages are (a
// cap on its steps and the continuation's work bound). Least squares is
// minimised by Levenberg-Marquardt where it takes the model, else by the
// quasi-Newton minimiser, loosened once as a continuation's stage is.
#include <string>
#include <vector>

#include "driver/pipeline.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "solvers/observer.hpp"
#include "solvers/qn.hpp"

namespace torvale::driver {

// Fills outcome.start (the fit as its coefficients) and outcome.solve;
// solution: the array the solution is written to (ms.ncoef entries).
// Returns the line for standard error (without "torvale: ") when the solver
// did not converge, empty otherwise.
std::string solve_from_global_fit(const model::ModelState& ms, Workers& workers, std::vector<double> fit,
                                  std::vector<double> solution, const solvers::QnOptions& qn,
                                  solvers::IterationObserver& progress, results::RunOutcome& outcome);

}  // namespace torvale::driver
