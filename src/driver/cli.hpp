#pragma once
// Command line. With no arguments torvale behaves as a plain run in the
// working directory; every flag changes nothing when absent.
#include <cstdint>
#include <optional>
#include <string>

namespace torvale::driver {

struct CommandLine {
  bool help = false;                  // --help
  bool version = false;               // --version
  bool batch = false;                 // --batch: no window drawn, nothing asked
  bool progress = false;              // --progress: the progress line on stderr without a window
  bool stats = false;                 // --stats: solver code, iterations, residuals and time on stderr
  std::optional<std::int32_t> seed;   // --seed N: fixes the random stream
  std::optional<std::string> report;  // --report FILE: the HTML report of the run
  std::optional<int> threads;         // --threads N; unset: every core the process may use
  bool fast = false;                  // --fast: the fast kernel and the analytic Jacobian
};

// The most threads --threads accepts.
inline constexpr int kMaxThreads = 1024;

// Throws InputError for an unknown flag or a bad seed.
CommandLine parse_command_line(int argc, const char* const* argv);

std::string usage_text();
std::string version_text();
// "torvale <version>", as the reports name the program.
std::string program_name();

}  // namespace torvale::driver
