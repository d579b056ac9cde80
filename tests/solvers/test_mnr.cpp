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
#include "support/observer_recorder.hpp"

namespace torvale::solvers {
namespace {

using solver_tests::CountedSystem;
using solver_tests::LineSearchCase;
using testing::ObserverRecorder;
using Event = NewtonIteration::Event;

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
  NewtonSummary s;
  ObserverRecorder progress;
  numlib::ErrorState err;
  std::ostringstream library_text;

  SolverRun() { err.set_stream(&library_text); }
  void solve(int n, const double* x0, CountedSystem& sys) { s = FIXVMN(n, x0, sys.fn(), x, progress); }
  std::size_t count(Event e) const { return ObserverRecorder::count(progress.newton, e); }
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
  CountedSystem sys{[&](int, const double* x, double* f) {
    const bool fails = c.fails(x[0]);
    f[0] = fails ? kNaN : std::sqrt(2.0 * c.merit(x[0]));
    return model::status_of(fails);
  }};
  const double x = 0.0, grad = c.slope;
  double dx = 1.0, step = -1.0, f = -1.0;
  MNRSTEP(1, &x, &dx, &grad, c.g0, c.minstep, sys.fn(), step, &f);

  ASSERT_EQ(sys.points.size(), c.points.size());
  for (std::size_t k = 0; k < c.points.size(); ++k) EXPECT_NEAR(sys.points[k][0], c.points[k], 1e-12) << k;
  EXPECT_NEAR(step, c.step, 1e-12);
  EXPECT_EQ(dx, c.dx_after);
  EXPECT_EQ(x, 0.0);
  // f holds the residuals of the last point evaluated.
  if (c.points.empty()) {
    EXPECT_EQ(f, -1.0);
    return;
  }
  const double last = sys.points.back()[0];
  if (c.fails(last) || !std::isfinite(c.merit(last)))
    EXPECT_FALSE(std::isfinite(f));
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

  EXPECT_EQ(r.s.code(), 0);
  EXPECT_NEAR(r.x[0], std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(r.x[1], std::sqrt(2.0), 1e-9);
  double f[2];
  circle_and_diagonal(2, r.x, f);
  EXPECT_EQ(r.s.max_abs_f, std::max(std::fabs(f[0]), std::fabs(f[1])));
  EXPECT_EQ(r.s.half_sum_of_squares, 0.5 * (f[0] * f[0] + f[1] * f[1]));
  EXPECT_LT(r.s.max_abs_f, 1e-8);
  EXPECT_GT(r.s.max_relative_step, 0.0);
  EXPECT_LT(r.s.max_relative_step, 1e-3);

  // k accepted steps report k + 1 iterations; each took a Jacobian (2n), one
  // full-step trial and the evaluation at the new point.
  const double steps = r.s.iterations - 1.0;
  EXPECT_EQ(r.count(Event::iterate), static_cast<std::size_t>(steps));
  std::size_t full_steps = 0;
  for (const NewtonIteration& it : ObserverRecorder::of(r.progress.newton, Event::step))
    full_steps += it.step == 1.0 ? 1 : 0;
  EXPECT_EQ(full_steps, static_cast<std::size_t>(steps));
  EXPECT_EQ(sys.calls, 1 + static_cast<int>(steps) * (2 * 2 + 2));
  EXPECT_EQ(r.s.residual_evaluations, sys.calls);
  EXPECT_TRUE(r.library_text.str().empty());
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, ReportsEachPointOfAnIterationWithItsFigures) {
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0] - 2.0; }};
  const double x0 = 0.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  ASSERT_EQ(r.s.code(), 0);
  EXPECT_EQ(r.s.iterations, 2);
  const std::vector<NewtonIteration>& it = r.progress.newton;
  ASSERT_EQ(it.size(), 5u);
  const Event order[5] = {Event::started, Event::iterate, Event::jacobian, Event::direction, Event::step};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(it[k].event, order[k]) << k;
  EXPECT_EQ(it[1].iteration, 1);
  EXPECT_FALSE(it[1].evaluation_failed);
  EXPECT_EQ(it[1].max_abs_f, 2.0);
  EXPECT_EQ(it[1].half_sum_of_squares, 2.0);
  EXPECT_EQ(it[1].max_relative_step, 1.0);
  EXPECT_NEAR(it[3].max_relative_gradient, 1.0, 1e-9);  // J from central differences
  EXPECT_NEAR(it[3].min_step, 0.5e-11, 1e-20);
  EXPECT_EQ(it[4].step, 1.0);
}

TEST(Fixvmn, FailingStartPointGivesCodeOneAfterOneSetOfLines) {
  CountedSystem sys{[&](int, const double*, double* f) {
    f[0] = kNaN;
    f[1] = kNaN;
    return model::EvalStatus::failed;
  }};
  const double x0[2] = {0.25, -0.5};
  SolverRun r;
  r.solve(2, x0, sys);
  EXPECT_EQ(r.s.code(), 1);
  EXPECT_EQ(r.s.iterations, 1);
  EXPECT_EQ(r.x[0], 0.25);
  EXPECT_EQ(r.x[1], -0.5);
  EXPECT_EQ(sys.calls, 1);
  // One set of progress: the start, then the top of the first iteration.
  ASSERT_EQ(r.progress.newton.size(), 2u);
  EXPECT_EQ(r.progress.newton[1].event, Event::iterate);
  EXPECT_TRUE(r.progress.newton[1].evaluation_failed);
  EXPECT_TRUE(std::isnan(r.progress.newton[1].max_abs_f));
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, PointsThatCannotBeEvaluatedAreNeverTaken) {
  // Newton's step from 0 is 1; f(1) is large, so the search backtracks to
  // 0.1, where the evaluation fails. It backs off from there to 0.05, just
  // short of the failing region, and takes that point; the Jacobian there
  // reaches into the region.
  CountedSystem sys{[&](int, const double* x, double* f) {
    const double p = x[0];
    const bool fails = p >= 0.05 && p < 0.9;
    f[0] = fails ? kNaN : (p < 0.05 ? p - 1.0 : 10.0);
    return model::status_of(fails);
  }};
  const double x0 = 0.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.s.code(), 2);
  EXPECT_EQ(r.s.iterations, 2);
  EXPECT_LT(r.x[0], 0.05);
  EXPECT_NEAR(r.x[0], 0.05, 1e-10);
  const std::vector<NewtonIteration> steps = ObserverRecorder::of(r.progress.newton, Event::step);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].step, 0.05);
  EXPECT_TRUE(std::isfinite(r.s.max_abs_f));
}

// The closed-form model at a vector where the policy fails at the second
// collocation node only: the flag after the system is clear, yet the
// iterate cannot be evaluated.
TEST(Fixvmn, NaNResidualInTheMiddleIsNotAbleToEvaluateF) {
  const model::ModelState ms = testing::complete_model(1, testing::log_full_depreciation_annual());
  model::EvalState es(ms);
  const double x0[3] = {-2.5, 5.0, -0.25};
  double f[3];
  ASSERT_EQ(model::collocation_system(ms, es)(3, 3, x0, f), model::EvalStatus::ok);
  ASSERT_TRUE(std::isfinite(f[0]) && std::isnan(f[1]) && std::isfinite(f[2]));

  const model::SystemFn fcn = model::collocation_system(ms, es);
  CountedSystem sys{[&](int n, const double* x, double* r) { return fcn(n, n, x, r); }};
  SolverRun r;
  r.solve(3, x0, sys);
  EXPECT_EQ(r.s.code(), 1);
  EXPECT_EQ(r.s.iterations, 1);
  EXPECT_EQ(sys.calls, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.x[i], x0[i]);
  ASSERT_EQ(r.count(Event::iterate), 1u);
  EXPECT_TRUE(r.progress.newton[1].evaluation_failed);
}

TEST(Fixvmn, JacobianWithAColumnThatIsNotFiniteGivesCodeTwo) {
  // Finite at the iterate, NaN (never flagged) once x2 is moved: the
  // Jacobian's last evaluation succeeds, its second column does not.
  CountedSystem sys{[](int, const double* x, double* f) {
    const bool moved = x[1] != 2.0;
    f[0] = x[0] - 3.0;
    f[1] = moved ? kNaN : x[0] * x[1];
  }};
  const double x0[2] = {1.0, 2.0};
  SolverRun r;
  r.solve(2, x0, sys);
  EXPECT_EQ(r.s.code(), 2);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[1], 2.0);
  EXPECT_EQ(sys.calls, 1 + 4);
}

TEST(Fixvmn, FailingJacobianGivesCodeTwo) {
  // Fails anywhere but at the start point; the Jacobian still evaluates every column.
  CountedSystem sys{[&](int, const double* x, double* f) {
    f[0] = x[0] - 3.0;
    f[1] = x[1] + 1.0;
    return model::status_of(!(x[0] == 1.0 && x[1] == 2.0));
  }};
  const double x0[2] = {1.0, 2.0};
  SolverRun r;
  r.solve(2, x0, sys);
  EXPECT_EQ(r.s.code(), 2);
  EXPECT_EQ(r.s.iterations, 1);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[1], 2.0);
  EXPECT_EQ(sys.calls, 1 + 4);
  ASSERT_FALSE(r.progress.newton.empty());
  EXPECT_EQ(r.progress.newton.back().event, Event::jacobian);
  EXPECT_TRUE(r.progress.newton.back().evaluation_failed);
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
  EXPECT_EQ(r.s.code(), 3);
  EXPECT_EQ(r.s.iterations, 1);
  EXPECT_EQ(r.x[0], 0.5);
  EXPECT_EQ(sys.calls, 1 + 4);
  EXPECT_TRUE(r.library_text.str().empty());
  EXPECT_TRUE(singular_solve_stops(r.err));
}

TEST(Fixvmn, RestoresTheLibraryDefaultsWhenTheSystemThrows) {
  CountedSystem sys;
  sys.body = [&](int, const double*, double* f) {
    if (sys.calls > 1) throw std::runtime_error("model failure");
    f[0] = 1.0;
    return model::EvalStatus::ok;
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
  CountedSystem sys;
  sys.body = [&](int, const double* x, double* f) {
    const bool fails = sys.calls > 3;
    f[0] = fails ? kNaN : x[0] - 1.0 + c.offset;
    return model::status_of(fails);
  };
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.s.code(), c.code);
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.s.iterations, 1);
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
  EXPECT_EQ(r.s.code(), 0);
  EXPECT_EQ(r.s.iterations, 2);
  EXPECT_EQ(sys.calls, 1 + 2 + 1 + 1);
  EXPECT_NEAR(r.x[0], 1.0, 1e-15);
}

TEST(Fixvmn, ZeroDirectionEndsWithoutMoving) {
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0] - 1.0; }};
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.s.code(), 0);
  EXPECT_EQ(r.s.iterations, 1);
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
  EXPECT_EQ(r.s.code(), 5);
  EXPECT_NEAR(r.x[0], 1000.0, 1e-8);
  EXPECT_LT(r.s.max_relative_gradient, 1e-6);
  EXPECT_NEAR(r.s.max_abs_f, 0.001, 1e-15);
}

TEST(Fixvmn, NaNResidualsAreNeverAMinimumNorAStep) {
  // NaN without the flag beyond a small neighbourhood of the start: the
  // search backs off into the neighbourhood each time, and the solve ends
  // at its edge with a failed line search, never at a point without value.
  CountedSystem sys{
      [](int, const double* x, double* f) { f[0] = std::fabs(x[0] - 1.0) < 1e-3 ? x[0] - 0.5 : kNaN; }};
  sys.keep_points = false;
  const double x0 = 1.0;
  SolverRun r;
  r.solve(1, &x0, sys);
  EXPECT_EQ(r.s.code(), 4);
  EXPECT_LT(std::fabs(r.x[0] - 1.0), 1e-3);
  EXPECT_GT(r.s.iterations, 1);
  EXPECT_TRUE(std::isfinite(r.s.max_relative_gradient));
  for (const NewtonIteration& it : r.progress.newton) EXPECT_TRUE(std::isfinite(it.max_abs_f));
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
  EXPECT_EQ(r.s.code(), 6);
  EXPECT_EQ(r.s.iterations, 5000);
  EXPECT_EQ(r.count(Event::step), 4999u);
  EXPECT_EQ(r.count(Event::iterate), 4999u);
  EXPECT_GT(r.s.max_abs_f, 1e-8);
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
  const model::SystemFn sys2 = model::collocation_system(ms, es);
  CountedSystem sys{[&](int n, const double* x, double* f) { return sys2(n, n, x, f); }};
  sys.keep_points = false;
  SolverRun r;
  r.solve(4, x0, sys);
  EXPECT_EQ(r.s.code(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.x[i], exact[i], 1e-8) << i;
  EXPECT_LT(r.s.max_abs_f, 1e-8);
}

}  // namespace
}  // namespace torvale::solvers

namespace torvale::solvers {
namespace {

// Stops at the first record of `event` whose iteration counter reaches `at`.
ObserverRecorder stop_at(Event event, int at) {
  ObserverRecorder r;
  r.stop_newton = [=](const NewtonIteration& it) { return it.event == event && it.iteration >= at; };
  return r;
}

// An observer's stop ends the solve at once, at the iterate it was told of
// (code 7); a cap ends it at the top of the iteration beyond it, once that
// iterate is reported (code 6), with the figures of that iterate.
TEST(Fixvmn, StopsWhereItsObserverSaysAndAtTheCallersCap) {
  const double x0[2] = {1.0, 2.0};
  CountedSystem free_run{circle_and_diagonal};
  SolverRun r;
  r.solve(2, x0, free_run);
  ASSERT_EQ(r.s.code(), 0);
  ASSERT_GE(r.s.iterations, 4);

  for (const Event e : {Event::iterate, Event::jacobian, Event::step}) {
    CountedSystem sys{circle_and_diagonal};
    ObserverRecorder stop = stop_at(e, 2);
    double x[2];
    const NewtonSummary s = FIXVMN(2, x0, sys.fn(), x, stop);
    EXPECT_EQ(s.code(), 7);
    EXPECT_EQ(s.iterations, 2);
    EXPECT_EQ(s.message(), termmsg[7]);
    EXPECT_EQ(stop.newton.back().event, e);
  }

  CountedSystem sys{circle_and_diagonal};
  ObserverRecorder seen;
  double x[2];
  const NewtonSummary capped = FIXVMN(2, x0, sys.fn(), x, seen, {}, NewtonOptions{2});
  EXPECT_EQ(capped.code(), 6);
  EXPECT_EQ(capped.iterations, 3);
  EXPECT_EQ(ObserverRecorder::count(seen.newton, Event::iterate), 3u);
  EXPECT_EQ(seen.newton.back().event, Event::iterate);
  EXPECT_EQ(seen.newton.back().max_abs_f, capped.max_abs_f);
  EXPECT_EQ(capped.residual_evaluations, sys.calls);
}

}  // namespace
}  // namespace torvale::solvers
