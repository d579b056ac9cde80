#pragma once
// The verdict on a finished run, decided here alone: the exit status the
// program ends with and the check's line for standard error, from the
// outcome's records (the solver's end, the check's reasons, the
// continuation's target and the accuracy target).
#include <limits>
#include <string>

#include "results/run_outcome.hpp"

namespace torvale::results {

// Exit statuses of a run.
inline constexpr int kExitNormal = 0;       // solver code 0, the simulation ran and the checks passed
inline constexpr int kExitError = 1;        // stopped on an error
inline constexpr int kExitNoSolution = 2;   // completed, but the solver ended with another code
inline constexpr int kExitCheckFailed = 3;  // solved and simulated, but the solution failed a check

struct Verdict {
  int status = kExitError;
  // The check's line for standard error (without "torvale: "); empty when
  // the check passed, or when the run's outcome is an accuracy target not met.
  std::string line;
  // --accuracy: whether the run's own simulated errors met the target (and
  // the basis search did), and the largest Euler error at its simulated
  // states (infinite when none was simulated).
  bool accuracy_reached = false;
  double accuracy_error = std::numeric_limits<double>::infinity();
};

// A run without a simulation has no solution (2); a simulated one passed its
// checks (0) or failed one (3). A target the continuation did not reach is no
// solution, whatever its last stage left; an accuracy target not met is the
// run's outcome, whatever the best basis' checks found (the JSON has them).
Verdict verdict(const RunOutcome& outcome);

// The verdict, with what it found of the accuracy target kept in
// outcome.accuracy (reached, and the error reached), as the outputs show it.
Verdict record_verdict(RunOutcome& outcome);

}  // namespace torvale::results
