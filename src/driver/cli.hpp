#pragma once
// Command line. With no arguments torvale behaves as a plain run in the
// working directory; every option changes nothing when absent.
#include <cstdint>
#include <optional>
#include <string>

#include "irf/impulse_response.hpp"

namespace torvale::driver {

// The bounds of capital as multiples of the steady state (--kdomain LO,HI),
// or from the ergodic set of the global solution (--kdomain auto).
struct KDomain {
  double lo = 0.2, hi = 2.0;
  bool automatic = false;
};

struct CommandLine {
  bool help = false;                       // --help
  bool version = false;                    // --version
  bool batch = false;                      // --batch: no window drawn, nothing asked
  bool progress = false;                   // --progress: the progress line on stderr without a window
  bool stats = false;                      // --stats: solver code, iterations, residuals and time on stderr
  std::optional<std::int32_t> seed;        // --seed N: fixes the random stream
  std::optional<std::string> start;        // --start perturbation | FILE: the automatic continuation
  std::optional<std::string> json;         // --json FILE: the result as JSON
  std::optional<KDomain> kdomain;          // --kdomain LO,HI: the k domain
  std::optional<std::string> report;       // --report FILE: the HTML report of the run
  std::optional<int> threads;              // --threads N; unset: every core the process may use
  bool fast = false;                       // --fast: the fast kernel and the analytic Jacobian
  bool verify = true;                      // --no-verify: no comparison with the global solution
  std::optional<double> verify_tolerance;  // --verify-tolerance X: relative difference of c allowed
  std::optional<double> accuracy;          // --accuracy TOL: the smallest basis whose Euler errors meet TOL
  // --irf [SHOCK,PERIODS[,PATHS]]: the impulse responses (burn_in is the run's ta)
  std::optional<irf::IrfOptions> irf;
};

// The most threads --threads accepts.
inline constexpr int kMaxThreads = 1024;

// The values of --start that ask for the perturbation start and for the global solution.
inline constexpr const char* kPerturbation = "perturbation";
inline constexpr const char* kGlobal = "global";

// Throws InputError for an unknown argument, an option without its value or
// a value it cannot take; a repeated option takes its last value.
CommandLine parse_command_line(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();
// "torvale <version>", as the reports name the program.
std::string program_name();

}  // namespace torvale::driver
