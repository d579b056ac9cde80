#pragma once
// The run: settings and model state, window and clock, the Markov chain, the
// starting coefficients, exactly one solver, its reports, the simulation when
// the solver ended normally, and the settings report.
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/euler_errors.hpp"
#include "display/console.hpp"
#include "driver/cli.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "results/run_output.hpp"

namespace torvale::driver {

// What a run tells beyond its records (results::RunOutcome), for the lines
// it ends with on standard error (closing_lines.hpp).
struct RunStats {
  long long residuals = 0;  // Euler residuals evaluated (search and solver), for --stats
  // What the global solution chose or could not do, as the run went (without "torvale: ").
  std::vector<std::string> notes;
};

// What the command line asks of a run beyond the settings files and the
// outputs: how it spreads and computes its work (neither changes a result),
// where it starts and the k domain.
struct RunOptions {
  int threads = 1;                   // threads of the search, the solvers and the simulation
  bool fast = false;                 // the fast kernel (fast/residual.hpp) and the analytic Jacobian
  std::optional<std::string> start;  // "global", "perturbation" or a stored solution (--start)
  std::optional<KDomain> kdomain;    // the k domain, when not the default (--kdomain)
  bool verify = true;                // the accepted solution compared with the global solution
  double verify_tolerance = 0.005;   // the relative difference of consumption it accepts
  std::optional<double> accuracy;    // --accuracy: the basis searched for this largest Euler error
  // The impulse responses of the accepted solution (--irf), on their own
  // stream started as the run's; burn_in is taken from the settings' ta.
  std::optional<irf::IrfOptions> irf;
};

// Runs in the working directory: reads Parameters.txt (and ParIni.txt,
// QNP.txt, GSP1.txt as the settings ask, or the --start file), writes
// LogFile.txt. Returns the exit status of results::verdict (results/verdict.hpp);
// input errors throw InputError, fatal library errors numlib::FatalError.
// output, when given, is written from the run's records after the log.
int TORVALE(display::Console& console, numlib::RandomStream& rng, numlib::ErrorState& err,
            RunStats* figures = nullptr, results::RunOutput* output = nullptr,
            const RunOptions& options = {});

}  // namespace torvale::driver
