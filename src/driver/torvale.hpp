#pragma once
// The run: settings and model state, window and clock, the Markov chain, the
// starting coefficients, exactly one solver, its reports, the simulation when
// the solver ended normally, and the settings report.
#include <optional>
#include <string>

#include "diagnostics/euler_errors.hpp"
#include "driver/console.hpp"
#include "driver/run_output.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"

namespace torvale::driver {

// Exit statuses of a run.
inline constexpr int kExitNormal = 0;       // solver code 0, the simulation ran and the checks passed
inline constexpr int kExitError = 1;        // stopped on an error
inline constexpr int kExitNoSolution = 2;   // completed, but the solver ended with another code
inline constexpr int kExitCheckFailed = 3;  // solved and simulated, but the solution failed a check

// Figures of a run for --stats; not part of any report.
struct RunStats {
  double code = 0.0;        // the solver's termination code
  double iterations = 0.0;  // the solver's iteration counter
  long long residuals = 0;  // Euler residuals evaluated (search and solver)
  float seconds = 0.0f;     // run time as reported
  // When the solver ended normally: the check's line for standard error
  // (empty when it passed) and the Euler errors off the nodes.
  std::string check_message;
  std::optional<diagnostics::EulerErrorStats> euler_grid, euler_simulated;
};

// The --stats line of the Euler errors (without "torvale: "): the largest
// and the mean log10 error on the grid and at the simulated states.
std::string euler_errors_text(const RunStats& figures);

// How a run spreads and computes its work; neither changes a result.
struct RunOptions {
  int threads = 1;    // threads of the search, the solvers and the simulation
  bool fast = false;  // the fast kernel (fast/residual.hpp) and the analytic Jacobian
};

// Runs in the working directory: reads Parameters.txt (and ParIni.txt,
// QNP.txt, GSP1.txt as the settings ask), writes LogFile.txt. Returns
// kExitNormal, kExitNoSolution or kExitCheckFailed; input errors throw
// InputError, fatal library errors numlib::FatalError. output, when given,
// is written from the run's records after the log.
int TORVALE(Console& console, numlib::RandomStream& rng, numlib::ErrorState& err, RunStats* figures = nullptr,
            RunOutput* output = nullptr, const RunOptions& options = {});

}  // namespace torvale::driver
