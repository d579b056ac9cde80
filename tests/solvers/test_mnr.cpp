// Modified Newton-Raphson: measures, line search, termination codes, progress lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/linear.hpp"
#include "solvers/mnr.hpp"
#include "solvers/solver_fixtures.hpp"
#include "support/calibration.hpp"

namespace torvale::solvers {
namespace {

using solver_tests::CountedSystem;
using solver_tests::LineSearchCase;
using solver_tests::RecordingProgress;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// After FIXVMN the library's defaults must be back: a singular solve stops.
bool singular_solve_stops(numlib::ErrorState& err) {
  const double a = 0.0, b = 1.0;
  double x = 0.0;
  try {
    numlib::DLSARG(err, 1, &a, 1, &b, 1, &x);
  } catch (const numlib::FatalError&) {
    return true;
  }
  return false;
}

struct SolverRun {
  double x[4] = {0, 0, 0, 0};
  double stats[6] = {-9, -9, -9, -9, -9, -9};
  RecordingProgress progress;
  numlib::ErrorState err;
  std::ostringstream library_text;
  bool errflag = false;

  SolverRun() { err.set_stream(&library_text); }
  void solve(int n, const double* x0, CountedSystem& sys) {
    FIXVMN(n, x0, sys.fn(), errflag, x, stats, err, progress);
  }
};

// ---------------------------------------------------------------- measures

TEST(Measures, TakeTheLargestScaledComponent) {
  const double g[2] = {3.0, -4.0}, x[2] = {0.5, -2.0};
  EXPECT_EQ(GRADTEST(2, g, x, 0.25), 8.0);  // |fx| < 1 counts as 1
  EXPECT_EQ(GRADTEST(2, g, x, -10.0), 0.8);

  const double xo[2] = {1.0, 10.0}, xn[2] = {1.5, 8.0};
  EXPECT_EQ(PARTEST(2, xo, xn), 0.5 / 1.5);
  const double zero = 0.0, small = 0.2;
  EXPECT_EQ(PARTEST(1, &zero, &small), 0.2);

  const double dx[2] = {2.0, -8.0}, at[2] = {0.5, 4.0};
  EXPECT_EQ(MINSTEP2(2, at, dx), 1e-11 / 2.0);
}

TEST(Measures, TreatNaNAsScaleOneAndNeverTakeANaNComponent) {
  const double g[1] = {2.0}, xnan[1] = {kNaN};
  EXPECT_EQ(GRADTEST(1, g, xnan, kNaN), 2.0);
  const double gn[2] = {kNaN, 1.0}, x[2] = {0.0, 0.0};
  EXPECT_EQ(GRADTEST(2, gn, x, 0.0), 1.0);
  const double xn[2] = {kNaN, 0.5};
  EXPECT_EQ(PARTEST(2, x, xn), 0.5);
  const double dxn[2] = {kNaN, 0.0};
  EXPECT_EQ(MINSTEP2(2, x, dxn), kInf);
}

TEST(Measures, ZeroDirectionGivesInfiniteMinimalStep) {
  const double x[2] = {1.0, -3.0}, dx[2] = {0.0, -0.0};
  EXPECT_EQ(MINSTEP2(2, x, dx), kInf);
}

TEST(Termmsg, HoldsFiftyCharacterTextsByCode) {
  const char* texts[7] = {"Normal Termination",
                          "Not able to evaluate F",
                          "Not able to evaluate Jacobian",
                          "Not able to solve for dx",
                          "Minimal step size in line search",
                          "Convergence to minimum",
                          "Maximum number of iterations exceeded"};
  for (int code = 0; code < 7; ++code) {
    std::string expected = texts[code];
    expected.resize(50, ' ');
    EXPECT_EQ(termmsg[code], expected);
  }
}

// ---------------------------------------------------------------- line search

class Mnrstep : public ::testing::TestWithParam<LineSearchCase> {};

TEST_P(Mnrstep, TriesTheExpectedPoints) {
  const LineSearchCase& c = GetParam();
  bool errflag = true;  // MNRSTEP clears it before the first trial
  CountedSystem sys{[&](int, const double* x, double* f) {
    errflag = c.fails(x[0]);
    f[0] = errflag ? kNaN : std::sqrt(2.0 * c.merit(x[0]));
  }};
  const double x = 0.0, grad = c.slope;
  double dx = 1.0, step = -1.0, f = -1.0;
  MNRSTEP(1, &x, &dx, &grad, c.g0, c.minstep, sys.fn(), errflag, step, &f);

  ASSERT_EQ(sys.points.size(), c.points.size());
  for (std::size_t k = 0; k < c.points.size(); ++k) EXPECT_NEAR(sys.points[k][0], c.points[k], 1e-12) << k;
  EXPECT_NEAR(step, c.step, 1e-12);
  EXPECT_EQ(dx, c.dx_after);
  EXPECT_EQ(x, 0.0);
  // f holds the residuals of the last point evaluated.
  const double last = sys.points.back()[0];
  if (c.fails(last) || std::isnan(c.merit(last)))
    EXPECT_TRUE(std::isnan(f));
  else
    EXPECT_EQ(f, std::sqrt(2.0 * c.merit(last)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Mnrstep, ::testing::ValuesIn(solver_tests::line_search_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- FIXVMN

// x1^2 + x2^2 = 4 and x1 = x2: root (sqrt 2, sqrt 2).
void circle_and_diagonal(int, const double* x, double* f) {
  f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
  f[1] = x[0] - x[1];
}

TEST(Fixvmn, SolvesASystemWithKnownRootWithTheStatedEvaluations) {
  CountedSystem sys{circle_and_diagonal};
  const double x0[2] = {1.0, 2.0};
  SolverRun r;
  r.solve(2, x0, sys);

  EXPECT_EQ(r.stats[0], 0.0);
  EXPECT_NEAR(r.x[0], std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.x[1], std::sqrt(2.0), 1e-9);
  double f[2];
  circle_and_diagonal(2, r.x, f);
  EXPECT_EQ(r.stats[1], std::max(std::fabs(f[0]), std::fabs(f[1])));
  EXPECT_EQ(r.stats[4], 0.5 * (f[0] * f[0] + f[1] * f[1]));
  EXPECT_LT(r.stats[1], 1e-8);
  EXPECT_GT(r.stats[2], 0.0);
  EXPECT_LT(r.stats[2], 1e-3);

  // k accepted steps report k + 1 iterations; each took a Jacobian (2n), one
  // full-step trial and the evaluation at the new point.
  const double steps = r.stats[5] - 1.0;
  EXPECT_EQ(r.progress.count_prefix("log|MNR-Iteration #:"), static_cast<std::size_t>(steps));
  EXPECT_EQ(r.progress.count_prefix("log|Step=  0.10000000E+01"), static_cast<std::size_t>(steps));
  EXPECT_EQ(sys.calls, 1 + static_cast<int>(steps) * (2 * 2 + 2));
  EXPECT_TRUE(r.library_text.str().empty());
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, WritesTheProgressLinesOfAnIteration) {
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0] - 2.0; }};
  const double x0 = 0.0;
  SolverRun r;
  r.errflag = true;  // left over from an earlier evaluation; the solver clears it
  r.solve(1, &x0, sys);
  ASSERT_EQ(r.stats[0], 0.0);
  EXPECT_EQ(r.stats[5], 2.0);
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
  EXPECT_EQ(r.progress.events, expected);
}

TEST(Fixvmn, FailingStartPointGivesCodeOneAfterOneSetOfLines) {
  bool* flag = nullptr;
  CountedSystem sys{[&](int, const double*, double* f) {
    *flag = true;
    f[0] = kNaN;
    f[1] = kNaN;
  }};
  const double x0[2] = {0.25, -0.5};
  SolverRun r;
  flag = &r.errflag;
  r.solve(2, x0, sys);
  EXPECT_EQ(r.stats[0], 1.0);
  EXPECT_EQ(r.stats[5], 1.0);
  EXPECT_EQ(r.x[0], 0.25);
  EXPECT_EQ(r.x[1], -0.5);
  EXPECT_EQ(sys.calls, 1);
  const std::vector<std::string> expected = {
      "clear",
      "at 1,1| Algorithm: modified Newton-Rhapson with line search",
      "at 3,2|Iteration No.:    1 FError= 1",
      "log|MNR-Iteration #:    1 FError= 1",
      "at 4,2|max|fx|=             NaN, g(x)=            NaN max|dx/x|= 0.10000000E+01",
      "log|max|fx|=             NaN, g(x)=            NaN max|dx/x|= 0.10000000E+01",
  };
  EXPECT_EQ(r.progress.events, expected);
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, NaNAcceptedByTheBacktrackEndsWithCodeOneAtTheNewPoint) {
  // Newton's step from 0 is 1; f(1) is large, so the search backtracks to
  // 0.1, where the evaluation fails. The NaN is accepted, the point is
  // taken, and its evaluation leaves the flag set for the next check.
  bool* flag = nullptr;
  CountedSystem sys{[&](int, const double* x, double* f) {
    const double p = x[0];
    *flag = p >= 0.05 && p < 0.9;
    f[0] = *flag ? kNaN : (p < 0.05 ? p - 1.0 : 10.0);
  }};
  const double x0 = 0.0;
  SolverRun r;
  flag = &r.errflag;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 1.0);
  EXPECT_EQ(r.stats[5], 2.0);
  EXPECT_NEAR(r.x[0], 0.1, 1e-10);
  EXPECT_EQ(r.progress.count_prefix("at 3,2|Iteration No.:    2 FError= 1"), 1u);
}

TEST(Fixvmn, FailingJacobianGivesCodeTwo) {
  // Fails anywhere but at the start point; the Jacobian still evaluates every column.
  bool* flag = nullptr;
  CountedSystem sys{[&](int, const double* x, double* f) {
    *flag = !(x[0] == 1.0 && x[1] == 2.0);
    f[0] = x[0] - 3.0;
    f[1] = x[1] + 1.0;
  }};
  const double x0[2] = {1.0, 2.0};
  SolverRun r;
  flag = &r.errflag;
  r.solve(2, x0, sys);
  EXPECT_EQ(r.stats[0], 2.0);
  EXPECT_EQ(r.stats[5], 1.0);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[1], 2.0);
  EXPECT_EQ(sys.calls, 1 + 4);
  EXPECT_EQ(r.progress.events.back(), "log|Error Code from F after call to CDFJAC  1");
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, SingularJacobianGivesCodeThreeSilently) {
  // The residuals do not depend on x2: the second column is exactly zero.
  CountedSystem sys{[](int, const double* x, double* f) {
    f[0] = x[0] - 1.0;
    f[1] = 2.0 * x[0] + 5.0;
  }};
  const double x0[2] = {0.5, 0.5};
  SolverRun r;
  EXPECT_NO_THROW(r.solve(2, x0, sys));
  EXPECT_EQ(r.stats[0], 3.0);
  EXPECT_EQ(r.stats[5], 1.0);
  EXPECT_EQ(r.x[0], 0.5);
  EXPECT_EQ(sys.calls, 1 + 4);
  EXPECT_TRUE(r.library_text.str().empty());
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, RestoresTheLibraryDefaultsWhenTheSystemThrows) {
  CountedSystem sys{[](int, const double*, double* f) { f[0] = 1.0; }};
  sys.body = [&](int, const double*, double* f) {
    if (sys.calls > 1) throw std::runtime_error("model failure");
    f[0] = 1.0;
  };
  const double x0 = 0.0;
  SolverRun r;
  EXPECT_THROW(r.solve(1, &x0, sys), std::runtime_error);
  EXPECT_TRUE(singular_solve_stops(r.err));
}

// After the start point and the Jacobian every evaluation fails, so the
// back-off runs down to the minimal step and x never moves.
struct BackOffCase {
  double offset;  // f(x) = x - 1 + offset at x0 = 1
  double code;
};

class FailedLineSearch : public ::testing::TestWithParam<BackOffCase> {};

TEST_P(FailedLineSearch, KeepsTheStartPoint) {
  const BackOffCase c = GetParam();
  bool* flag = nullptr;
  CountedSystem sys;
  sys.body = [&](int, const double* x, double* f) {
    *flag = sys.calls > 3;
    f[0] = *flag ? kNaN : x[0] - 1.0 + c.offset;
  };
  const double x0 = 1.0;
  SolverRun r;
  flag = &r.errflag;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], c.code);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.stats[5], 1.0);
  // minstep = 1e-11 / |dx|; after the full step the back-off tries one more
  // point for every 0.75^k above minstep.
  const double minstep = 1e-11 / c.offset;
  int backoffs = 0;
  for (double lambda = 1.0; lambda > minstep; lambda *= 0.75) ++backoffs;
  EXPECT_EQ(sys.calls, 1 + 2 + 1 + backoffs);
}

INSTANTIATE_TEST_SUITE_P(Residuals, FailedLineSearch,
                         ::testing::Values(BackOffCase{0.5, 4.0}, BackOffCase{1e-9, 0.0}));

TEST(Fixvmn, ConvergedStartPointStillTakesOneStep) {
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0] - 1.0; }};
  const double x0 = 1.0 + 1e-9;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 0.0);
  EXPECT_EQ(r.stats[5], 2.0);
  EXPECT_EQ(sys.calls, 1 + 2 + 1 + 1);
  EXPECT_NEAR(r.x[0], 1.0, 1e-15);
}

TEST(Fixvmn, ZeroDirectionEndsWithoutMoving) {
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0] - 1.0; }};
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 0.0);
  EXPECT_EQ(r.stats[5], 1.0);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(sys.calls, 1 + 2 + 1);
}

TEST(Fixvmn, MinimumOfTheMeritThatIsNotARootGivesCodeFive) {
  // f = (x - 1000)^2 + 0.001 has no root; g is smallest at x = 1000. At this
  // scale the minimal step overshoots the minimum before g turns flat in
  // double precision, so the line search fails there.
  CountedSystem sys{[](int, const double* x, double* f) {
    const double e = x[0] - 1000.0;
    f[0] = e * e + 0.001;
  }};
  sys.keep_points = false;
  const double x0 = 1001.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 5.0);
  EXPECT_NEAR(r.x[0], 1000.0, 1e-8);
  EXPECT_LT(r.stats[3], 1e-6);
  EXPECT_NEAR(r.stats[1], 0.001, 1e-15);
}

TEST(Fixvmn, NaNResidualsAreNeverAMinimum) {
  // NaN without the flag beyond a small neighbourhood of the start: the NaN
  // trial is accepted, x becomes NaN, and the next line search fails with a
  // zero relative gradient that must not count as a minimum.
  CountedSystem sys{
      [](int, const double* x, double* f) { f[0] = std::fabs(x[0] - 1.0) < 1e-3 ? x[0] - 0.5 : kNaN; }};
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 4.0);
  EXPECT_EQ(r.stats[3], 0.0);
  EXPECT_TRUE(std::isnan(r.x[0]));
}

TEST(Fixvmn, IterationLimitGivesCodeSixAfter4999Steps) {
  // f = x (1 + s) with s the sawtooth u - round(u) of u = 1000 ln x: locally
  // steep, so each Newton step lands one tooth lower and |f| falls only by
  // about e^-0.001 per step.
  CountedSystem sys{[](int, const double* x, double* f) {
    const double u = 1000.0 * std::log(x[0]);
    f[0] = x[0] * (1.0 + (u - std::round(u)));
  }};
  sys.keep_points = false;
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.stats[0], 6.0);
  EXPECT_EQ(r.stats[5], 5000.0);
  EXPECT_EQ(r.progress.count_prefix("log|Step="), 4999u);
  EXPECT_EQ(r.progress.count_prefix("log|MNR-Iteration #:"), 4999u);
  EXPECT_GT(r.stats[1], 1e-8);
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, RejectsAnEmptySystem) {
  CountedSystem sys{[](int, const double*, double*) {}};
  SolverRun r;
  EXPECT_THROW(r.solve(0, r.x, sys), std::invalid_argument);
}

// ---------------------------------------------------------------- the model

// Log utility and full depreciation: psi = 1/((1 - alpha beta) e^z k^alpha)
// is beta exp(P) with P linear in z and ln k, exactly representable in the
// 2 x 2 tensor basis; with the Markov chain the residuals vanish to rounding.
TEST(Fixvmn, SolvesTheClosedFormCollocationSystem) {
  testing::Calibration c = testing::log_full_depreciation(true);
  c.nz = 5;
  const model::ModelState ms = testing::tensor_model(2, 2, c);
  ASSERT_EQ(ms.ncoef, 4);

  const testing::LinearPolicy p = testing::closed_form_policy(ms);
  // Tensor layout: T0T0, T0(z)T1(k), T1(z)T0(k), T1T1.
  const double exact[4] = {p.constant, p.kslope, p.zslope, 0.0};
  const double x0[4] = {exact[0] + 0.05, exact[1] - 0.03, exact[2] + 0.02, exact[3] + 0.01};

  model::EvalState es(ms);
  CountedSystem sys{[&](int n, const double* x, double* f) { model::SYS2(ms, es, n, n, x, f); }};
  sys.keep_points = false;
  SolverRun r;
  FIXVMN(4, x0, sys.fn(), es.errflag, r.x, r.stats, r.err, r.progress);
  EXPECT_EQ(r.stats[0], 0.0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.x[i], exact[i], 1e-8) << i;
  EXPECT_LT(r.stats[1], 1e-8);
}

}  // namespace
}  // namespace torvale::solvers
