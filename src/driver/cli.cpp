#include "driver/cli.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "toolbox/input_error.hpp"
#include "toolbox/printable.hpp"

#ifndef TORVALE_VERSION
#error "TORVALE_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace torvale::driver {

namespace {

// Seeds of the congruential generators lie in 1 .. 2^31-2.
constexpr long long kMaxSeed = 2147483646LL;

// The value of `flag`, a whole number from 1 to most.
long long whole_number(std::string_view flag, std::string_view text, long long most) {
  const std::string s(text);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE || v < 1 || v > most)
    throw InputError(std::string(flag) + ": " + toolbox::in_quotes(s) + " is not a whole number from 1 to " +
                     std::to_string(most));
  return v;
}

std::string report_file(std::string_view text) {
  if (text.empty()) throw InputError("--report: the file name is empty");
  return std::string(text);
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // The value of a flag given as "--flag value" or "--flag=value"; none when a is another argument.
    const auto value_of = [&](std::string_view flag, const char* what) -> std::optional<std::string_view> {
      if (a == flag) {
        if (i + 1 >= argc) throw InputError(std::string(flag) + ": " + what + " must follow");
        return std::string_view(argv[++i]);
      }
      if (a.size() > flag.size() && a.starts_with(flag) && a[flag.size()] == '=')
        return a.substr(flag.size() + 1);
      return std::nullopt;
    };
    if (a == "--help" || a == "-h") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "--batch") {
      cl.batch = true;
    } else if (a == "--stats") {
      cl.stats = true;
    } else if (a == "--progress") {
      cl.progress = true;
    } else if (a == "--fast") {
      cl.fast = true;
    } else if (const auto seed = value_of("--seed", "a seed")) {
      cl.seed = static_cast<std::int32_t>(whole_number("--seed", *seed, kMaxSeed));
    } else if (const auto threads = value_of("--threads", "a number of threads")) {
      cl.threads = static_cast<int>(whole_number("--threads", *threads, kMaxThreads));
    } else if (const auto report = value_of("--report", "a file name")) {
      cl.report = report_file(*report);
    } else {
      throw InputError("unknown argument " + toolbox::in_quotes(a) + " (see torvale --help)");
    }
  }
  return cl;
}

std::string usage_text() {
  return "Usage: torvale [--seed N] [--threads N] [--fast] [--batch] [--progress] [--stats] [--report FILE]\n"
         "               [--help] [--version]\n"
         "               [--version]\n"
         "\n"
         "Solves the stochastic growth model with irreversible investment by a\n"
         "Chebyshev projection method, simulates the solution and judges its\n"
         "accuracy with the DM statistic. Reads Parameters.txt (and ParIni.txt,\n"
         "QNP.txt, GSP1.txt as the settings ask) from the working directory and\n"
         "writes LogFile.txt there.\n"
         "\n"
         "Options:\n"
         "  --seed N   fix the random stream (1 <= N <= 2147483646), so that two runs\n"
         "             with the same seed write the same log\n"
         "  --threads N  spread the work over N threads (1 <= N <= 1024; default: every\n"
         "             core the process may use); the results are the same for any N\n"
         "  --fast     regrouped sums, SLEEF's vector exp and an analytic Jacobian:\n"
         "             results equal to the default to about 1e-12 in each\n"
         "             evaluation, not bit for bit (the same at any --threads)\n"
         "  --batch    draw no window and ask nothing, even in a terminal\n"
         "  --progress without the window, show what the run does (search,\n"
         "             solve, simulation: its count so far and the elapsed time)\n"
         "             on a line of standard error that is rewritten every second;\n"
         "             the default when standard error is a terminal\n"
         "  --stats    at the end, write the solver's code and iterations, the number\n"
         "             of residual evaluations and the run time to standard error,\n"
         "             and the Euler-equation errors off the nodes\n"
         "  --report FILE  write the run's report to FILE: one HTML page with the\n"
         "             settings, the termination, the policy and its Euler-equation\n"
         "             errors, the DM statistics and simulated paths, and the tables\n"
         "             of the simulation and the checks (figures drawn by gnuplot);\n"
         "             written also when the solver fails\n"
         "  --help     show this text\n"
         "  --version  show the version\n"
         "\n"
         "Exit status:\n"
         "  0  the solver ended normally, the model was simulated and the solution\n"
         "     passed its check\n"
         "  1  the run stopped on an error (bad settings, a run larger than the\n"
         "     memory it may take, a missing or short ParIni.txt, a file that\n"
         "     cannot be read or written, standard output that cannot be written)\n"
         "  2  the run completed, but the solver did not end normally\n"
         "  3  solved and simulated, but the solution failed its check: the policy\n"
         "     over a grid of the domain, the path of capital without shocks from the\n"
         "     steady state, the Euler-equation errors off the nodes, and paths the\n"
         "     simulation lost; one line on standard error says what failed and what\n"
         "     to try (another --seed, other starting coefficients, --start\n"
         "     perturbation); the log is written as usual\n"
         "  130, 143  interrupted by SIGINT or SIGTERM\n";
}

std::string program_name() { return std::string("torvale ") + TORVALE_VERSION; }

std::string version_text() { return program_name() + "\n"; }

}  // namespace torvale::driver
