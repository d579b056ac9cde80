#pragma once
// Command line. With no arguments torvale behaves as a plain run in the
// working directory; every option changes nothing when absent.
#include <cstdint>
#include <optional>
#include <string>

namespace torvale::driver {

// The bounds of capital as multiples of the steady state (--kdomain LO,HI).
struct KDomain {
  double lo = 0.2, hi = 2.0;
};

struct CommandLine {
  bool help = false;                  // --help
  bool version = false;               // --version
  bool batch = false;                 // --batch: no window drawn, nothing asked
  bool progress = false;              // --progress: the progress line on stderr without a window
  bool stats = false;                 // --stats: solver code, iterations, residuals and time on stderr
  std::optional<std::int32_t> seed;   // --seed N: fixes the random stream
  std::optional<std::string> start;   // --start perturbation | FILE: the automatic continuation
  std::optional<std::string> json;    // --json FILE: the result as JSON
  std::optional<KDomain> kdomain;     // --kdomain LO,HI: the k domain
  std::optional<std::string> report;  // --report FILE: the HTML report of the run
  std::optional<int> threads;         // --threads N; unset: every core the process may use
  bool fast = false;                  // --fast: the fast kernel and the analytic Jacobian
};

// The most threads --threads accepts.
inline constexpr int kMaxThreads = 1024;

// The value of --start that asks for the perturbation start.
inline constexpr const char* kPerturbation = "perturbation";

// Throws InputError for an unknown argument, an option without its value or
// a value it cannot take; a repeated option takes its last value.
CommandLine parse_command_line(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();
// "torvale <version>", as the reports name the program.
std::string program_name();

}  // namespace torvale::driver
