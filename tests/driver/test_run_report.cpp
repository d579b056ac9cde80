// The run's report written from the outcome records: the termination line of
// each solver's ending, the statistics, and the simulation report, each
// figure in its own place.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "display/console.hpp"
#include "display/progress_window.hpp"
#include "driver/run_report.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {
namespace {

// Feeds hand-made outcome records to a RunReport and compares the log file it leaves, byte for
// byte, with the expected lines. logged() sets up the log, console and progress window, lets the
// test report through them and reads the file back, while lines() builds the text to compare with.
// Within a record the numeric fields hold different values, so a figure printed in another's place
// changes the text. The solver endings come from a table that runs through one parameterized test.
constexpr int kChannel = 10;

// The log of what `write` reports, as text with CR LF line ends.
template <class Write>
std::string logged(Write write) {
  const testing::TempDir dir;
  toolbox::RunLog log;
  log.open(dir.file("LogFile.txt"));
  display::Console console(false);
  // The window is made on the channel number that the report is given next, so the two must stay
  // the same.
  display::MAKESMALLWINDOW(console, kChannel, "Program Progress", 2);
  RunReport report(console, log, kChannel);
  write(report);
  // Closed before the file is read, so that the comparison does not depend on what the log may
  // still hold back.
  log.close();
  return dir.read("LogFile.txt");
}

// Each line gets its CR LF, the last one too; an empty list gives an empty text.
std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& l : v) s += l + "\r\n";
  return s;
}

// The percentages are shares of valid_paths: 1 of 8 gives 12.50 and 2 of 8 gives 25.00. The
// deviations are powers of two, so ten decimals show them without rounding.
TEST(RunReport, SimulationReportPutsEveryCountInItsLine) {
  simulation::SimulationSummary s;
  s.valid_paths = 8;
  s.lower_tail = 1;
  s.upper_tail = 2;
  s.z_below = 3;
  s.z_above = 4;
  s.k_below = 5;
  s.k_above = 6;
  s.sd_consumption = 0.125;
  s.sd_capital = 0.25;
  s.sd_shock = 0.5;
  const std::string log = logged([&](RunReport& r) { r.simulation(s); });
  EXPECT_EQ(log, lines({
                     "Total valid Simulations:    8",
                     "in the lower tail      :    1",
                     "in the upper tail      :    2",
                     "Percentage in the lower tail: 12.50",
                     "Percentage in the upper tail: 25.00",
                     "z<zmin:   3",
                     "z>zmax:   4",
                     "k<kmin:   5",
                     "k>kmax:   6",
                     "Standard dev. of consumption=    0.1250000000",
                     "Standard dev. of capital    =    0.2500000000",
                     "Stardard dev. of shock \t   =    0.5000000000",
                 }));
}

// The name ends up in the test's name, so it must be unique and keep to letters and digits. The
// outcome leaves its solution empty; the test fills it in.
struct TerminationCase {
  const char* name;
  results::SolveOutcome outcome;
  std::string first_line;  // empty: no termination line
};

// Only the termination differs between the Newton cases. The gradient is 0.125 here but 0.5 in
// quasi_newton(), so the two kinds of statistics cannot pass for each other.
solvers::NewtonSummary newton(solvers::Termination t) {
  solvers::NewtonSummary s;
  s.termination = t;
  s.max_abs_f = 0.5;
  s.max_relative_step = 0.25;
  s.max_relative_gradient = 0.125;
  s.half_sum_of_squares = 2.0;
  s.iterations = 7;
  return s;
}

solvers::QnSummary quasi_newton(solvers::Termination t) {
  solvers::QnSummary s;
  s.termination = t;
  s.max_relative_gradient = 0.5;
  s.value = 0.25;
  s.iterations = 9;
  return s;
}

class SolveReport : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(SolveReport, TerminationLineThenStatisticsThenSolution) {
  const TerminationCase& c = GetParam();
  model::ModelState ms;
  ms.complete = true;
  ms.ncoef = 1;
  // A copy, because the parameter is const. The one element of the solution matches ncoef = 1.
  results::SolveOutcome outcome = c.outcome;
  outcome.solution = {1.5};
  const std::string log = logged([&](RunReport& r) { r.solve(ms, outcome); });
  std::vector<std::string> expected;
  // With an empty first_line the log must begin with the statistics; handing the empty text to
  // lines() would ask for a blank line instead.
  if (!c.first_line.empty()) expected.push_back(c.first_line);
  if (outcome.least_squares()) {
    expected.insert(expected.end(), {"Max(RelGrad)       =      0.50000000",
                                     "Function Value     =      0.25000000", "Iterations         =     9"});
  } else {
    expected.insert(expected.end(),
                    {"Max(abs(fx))       =      0.50000000", "Max(|dx/x|)        =      0.25000000",
                     "Max. Relgrad       =      0.12500000", "0.5*fx*fx          =      2.00000000",
                     "Iterations         =     7"});
  }
  expected.insert(expected.end(), {"Solution:", "  1.500000"});
  EXPECT_EQ(log, lines(expected));
}

using solvers::Termination;
// Blanks fill the text to 50 characters: the line-search message has 32 and gets 18 more. A text
// longer than 50 would be cut.
std::string padded(std::string s) {
  s.resize(50, ' ');
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SolveReport,
    ::testing::Values(
        TerminationCase{
            "NewtonConverged", {newton(Termination::converged), {}}, "Normal Termination from FixvMN"},
        TerminationCase{"NewtonLineSearch",
                        {newton(Termination::line_search_failed), {}},
                        padded("Minimal step size in line search")},
        TerminationCase{"NewtonLimit",
                        {newton(Termination::iteration_limit), {}},
                        padded("Maximum number of iterations exceeded")},
        TerminationCase{
            "QnConverged", {quasi_newton(Termination::converged), {}}, "Normal Termination from QuasiNewton"},
        TerminationCase{"QnFailedStart", {quasi_newton(Termination::evaluation_failed), {}}, ""},
        TerminationCase{"QnLineSearch",
                        {quasi_newton(Termination::line_search_failed), {}},
                        "No further decrease of function value possible"},
        TerminationCase{
            "QnLimit", {quasi_newton(Termination::iteration_limit), {}}, "Termination code from QN3"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace torvale::driver
