// The progress lines of the solvers and the search: each at its row and
// column of the window, and the Newton-Raphson lines also in the log.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "display/solver_progress.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "support/progress_recorder.hpp"
#include "toolbox/report.hpp"

namespace torvale::display {
namespace {

using testing::Line;
using testing::ProgressRecorder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// FIXVMN on fcn from x0, its progress drawn into screen.
solvers::NewtonSummary newton(int n, const double* x0, const model::SystemFn& fcn, ProgressRecorder& screen) {
  numlib::ErrorState err;
  std::ostringstream library_text;
  err.set_stream(&library_text);
  // FIXVMN writes its n solution values here. They are dropped on return, so a caller sees only
  // the summary and what the recorder kept.
  std::vector<double> x(static_cast<std::size_t>(n));
  SolverProgress progress(screen);
  return solvers::FIXVMN(n, x0, fcn, x.data(), progress);
}

TEST(NewtonProgress, WritesTheLinesOfAnIterationInTheWindowAndTheLog) {
  ProgressRecorder screen;
  const double x0 = 0.0;
  // One linear equation with root 2. At 0 the residual is -2, so max|fx| is 2, and g(x), half the
  // sum of squares, is 2 as well. The full Newton step lands on the root, so the expected list
  // holds one iteration with a step of 1 and nothing after it.
  const solvers::NewtonSummary s = newton(
      1, &x0,
      [](int, int, const double* x, double* f) {
        f[0] = x[0] - 2.0;
        return model::EvalStatus::ok;
      },
      screen);
  ASSERT_EQ(s.code(), 0);
  const std::vector<std::string> expected = {
      "clear",
      "at 1,1| Algorithm: modified Newton-Rhapson with line search",
      "at 3,2|Iteration No.:    1 FError= 0",
      "log|MNR-Iteration #:    1 FError= 0",
      "at 4,2|max|fx|=  0.20000000E+01, g(x)= 0.20000000E+01 max|dx/x|= 0.10000000E+01",
      "log|max|fx|=  0.20000000E+01, g(x)= 0.20000000E+01 max|dx/x|= 0.10000000E+01",
      "log|Error Code from F after call to CDFJAC  0",
      "log|GradTest=   1.0000000000",
      "log|MinStep =     0.5000E-11",
      "at 5,2|Step=  0.10000000E+01",
      "log|Step=  0.10000000E+01",
  };
  // The whole list is compared, so the order of window and log lines counts as much as their
  // texts, and an extra line fails too.
  EXPECT_EQ(screen.events, expected);
}

TEST(NewtonProgress, FailingStartPointShowsOneSetOfLinesWithTheFlag) {
  ProgressRecorder screen;
  const double x0[2] = {0.25, -0.5};
  newton(
      2, x0,
      [](int, int, const double*, double* f) {
        // Both values are NaN while the status reports the failure, so the lines must show NaN for
        // max|fx| and g(x) and a 1 for FError. The expected list stops there: after a failed start
        // neither the Jacobian, the gradient test nor a step gets a line.
        f[0] = kNaN;
        f[1] = kNaN;
        return model::EvalStatus::failed;
      },
      screen);
  const std::vector<std::string> expected = {
      "clear",
      "at 1,1| Algorithm: modified Newton-Rhapson with line search",
      "at 3,2|Iteration No.:    1 FError= 1",
      "log|MNR-Iteration #:    1 FError= 1",
      "at 4,2|max|fx|=             NaN, g(x)=            NaN max|dx/x|= 0.10000000E+01",
      "log|max|fx|=             NaN, g(x)=            NaN max|dx/x|= 0.10000000E+01",
  };
  EXPECT_EQ(screen.events, expected);
}

TEST(NewtonProgress, FailingJacobianEndsWithTheFlagInTheLog) {
  ProgressRecorder screen;
  const double x0[2] = {1.0, 2.0};
  newton(
      2, x0,
      [](int, int, const double* x, double* f) {
        f[0] = x[0] - 3.0;
        f[1] = x[1] + 1.0;
        // The condition is true, and the evaluation fails, everywhere but at the exact start
        // point. The start itself therefore evaluates normally, and the failure first shows when
        // the Jacobian needs the function at a shifted point. Comparing with == works because 1
        // and 2 are exact in a double.
        return model::status_of(!(x[0] == 1.0 && x[1] == 2.0));
      },
      screen);
  // With this as the last event, no gradient test, smallest step or step length can have been
  // written after the failed Jacobian.
  EXPECT_EQ(screen.events.back(), "log|Error Code from F after call to CDFJAC  1");
}

// F = 2x^2 from 3 with full steps and one iteration: the first direction
// -F'(3) = -12 overshoots to -9.
TEST(QuasiNewtonProgress, WritesTheHeadingAndFourWindowLinesPerIterationAndNothingInTheLog) {
  ProgressRecorder screen;
  SolverProgress progress(screen);
  solvers::QnOptions opt;
  // With this off the solver takes the whole direction, so x goes from 3 to 3 - 12 = -9, where the
  // function is 2 * 81 = 162. The steplength line can then be spelled out as exactly 1.
  opt.qn_global = false;
  opt.qn_maxit = 1;
  const double x0 = 3.0;
  double x = 0.0;
  const solvers::QnSummary s = solvers::QUASINEWTON1([](int, const double* p) { return 2.0 * p[0] * p[0]; },
                                                     1, &x0, &x, opt, progress);
  // The one allowed iteration ends far from the minimum at 0, and the run stops with code 3. Any
  // other code would mean a different run, whose lines are not worth comparing.
  ASSERT_EQ(s.code(), 3);
  // The solver is given only the function, so its gradient is a numerical approximation. The
  // gradient and f(x) lines are therefore built from the summary's own numbers, because 15 fixed
  // decimals would depend on rounding.
  const std::vector<std::string> expected = {
      "clear",
      "at 1,1| Algorithm Quasi Newton1",
      "at 2,1|Iteration No.     1",
      "at 3,1|Max. Rel. Grad: " + report::F(20, 15, s.max_relative_gradient),
      "at 4,1|Steplength:        1.000000000000000",
      "at 5,1|f(x):           " + report::F(20, 15, s.value),
  };
  EXPECT_EQ(screen.events, expected);
  EXPECT_EQ(screen.logs, 0);
}

// Scripted objective values make the screen exact: first population 4, -1
// (redrawn), 1, 3, 2; every child 0.5, so every child survives.
TEST(SearchProgress, WritesEveryLineAtItsRowAndColumn) {
  solvers::GaOptions o;
  o.npop = 4;
  o.ngen = 1;
  o.probco = 0.0;
  // With mu1 at 1 and mu2 at 0 every element mutates in the single generation: 4 children of 2
  // elements give the 8 mutated elements expected below. Survivors are counted by member, hence 4
  // and not 8.
  o.mu1 = 1.0;
  o.mu2 = 0.0;
  const std::vector<double> script = {4.0, -1.0, 1.0, 3.0, 2.0};
  int call = 0;
  auto f = [&](int, const double*) {
    // Calls 1 to 5 read the script, and the bound keeps the index inside its five entries. From
    // the sixth call on, the comma expression counts further and yields 0.5.
    return call < 5 ? script[static_cast<std::size_t>(call++)] : (++call, 0.5);
  };
  numlib::ShuffledStream rng(3);
  ProgressRecorder screen;
  SolverProgress progress(screen);
  double x[2];
  const solvers::SearchSummary s = solvers::GSEARCH1(f, 2, x, o, rng, progress);

  EXPECT_FALSE(screen.text_before_clear);
  EXPECT_EQ(screen.clears, 1);
  EXPECT_EQ(screen.logs, 0);
  // The accepted values 4, 1, 3, 2 have mean 2.5 and squared deviations summing to 5, so the
  // standard deviation is sqrt(5 / 3) = 1.291, with divisor npop - 1. The recorder keeps texts
  // that overwrite each other on the screen, such as the four at row 2, column 33. The rejected -1
  // shows only as "J=   2".
  const std::vector<Line> expected = {
      {1, 1, " Algorithm GA1"},
      {2, 1, " Initialize first generation:"},
      {2, 33, "Gene #:    1"},
      {2, 33, "Gene #:    2"},
      {2, 45, "J=   2"},
      {2, 33, "Gene #:    3"},
      {2, 33, "Gene #:    4"},
      {5, 2, "Minimum:                     0.1000E+001"},
      {6, 2, "Maximum:                     0.4000E+001"},
      {7, 2, "Standard deviation:          0.1291E+001"},
      {9, 2, "Generation #:     1"},
      {11, 25, "Best:"},
      {11, 55, "Worst:"},
      {12, 2, "Old:"},
      {13, 2, "Joung:"},
      {12, 15, "            0.100000E+001"},
      {12, 45, "            0.400000E+001"},
      {13, 15, "            0.500000E+000"},
      {13, 45, "            0.500000E+000"},
      {15, 1, "Number of mutated elements:    8"},
      {15, 35, "fraction of total:  1.000"},
      {16, 1, "Number of survived mutants:    4"},
      {16, 35, "fraction of total:  1.000"},
  };
  EXPECT_EQ(screen.lines, expected);
  EXPECT_EQ(s.best_value, 0.5);
}

TEST(SearchProgress, NoMutantsShowZeroFractions) {
  solvers::GaOptions o;
  o.npop = 4;
  o.ngen = 2;
  o.mu1 = 0.0;
  o.mu2 = 0.0;
  numlib::ShuffledStream rng(17);
  ProgressRecorder screen;
  SolverProgress progress(screen);
  double x[2];
  solvers::GSEARCH1([](int, const double* p) { return p[0] * p[0] + p[1] * p[1]; }, 2, x, o, rng, progress);
  // Two generations give two lines of each kind. Without any mutant the fractions must still print
  // as 0.000, not as NaN.
  const std::vector<std::string> none(2, "Number of mutated elements:    0");
  const std::vector<std::string> none_survived(2, "Number of survived mutants:    0");
  const std::vector<std::string> zero(4, "fraction of total:  0.000");
  EXPECT_EQ(screen.texts_at(15, 1), none);
  EXPECT_EQ(screen.texts_at(16, 1), none_survived);
  // The fractions of mutated and of surviving elements stand in different rows, so both columns
  // are joined: 2 generations times 2 rows give the 4 zeros.
  std::vector<std::string> fractions = screen.texts_at(15, 35);
  for (const std::string& t : screen.texts_at(16, 35)) fractions.push_back(t);
  EXPECT_EQ(fractions, zero);
  EXPECT_EQ(screen.texts_at(9, 2), (std::vector<std::string>{"Generation #:     1", "Generation #:     2"}));
}

TEST(SearchProgress, RedrawsShowTheirAttemptBesideTheMember) {
  // Member 2's first draw fails, then its first redraw fails too. A member
  // whose every draw fails shows the cap last.
  solvers::GaOptions o;
  o.npop = 4;
  o.ngen = 1;
  int call = 0;
  auto f = [&call](int, const double*) {
    ++call;
    // Call 1 is member 1, calls 2 and 3 are member 2's failed draws, and call 4 is the third
    // attempt, which succeeds. Only redraws show a J, so it starts at 2 and ends at 3 here.
    return (call == 2 || call == 3) ? -1.0 : 1.0;
  };
  numlib::ShuffledStream rng(99);
  ProgressRecorder screen;
  SolverProgress progress(screen);
  double x[2];
  solvers::GSEARCH1(f, 2, x, o, rng, progress);
  std::vector<std::string> order;
  // Column 33 onwards holds the member and attempt texts; the bound leaves out the heading at
  // column 1 of the same row.
  for (const Line& l : screen.lines)
    if (l.row == 2 && l.col >= 33) order.push_back(l.text);
  EXPECT_EQ(order, (std::vector<std::string>{"Gene #:    1", "Gene #:    2", "J=   2", "J=   3",
                                             "Gene #:    3", "Gene #:    4"}));

  // A fresh recorder keeps the first run's attempts out of the last check. Since -1 is never
  // accepted, the first member uses up all its draws and the search throws, with attempt 1000 as
  // the last one drawn.
  ProgressRecorder capped;
  SolverProgress capped_progress(capped);
  numlib::ShuffledStream rng2(5);
  EXPECT_ANY_THROW(
      solvers::GSEARCH1([](int, const double*) { return -1.0; }, 2, x, o, rng2, capped_progress));
  EXPECT_EQ(capped.texts_at(2, 45).back(), "J=1000");
}

}  // namespace
}  // namespace torvale::display
