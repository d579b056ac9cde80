// Quasi-Newton minimiser: default tolerances, BFGS update, line search, termination codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "solvers/jacobian.hpp"
#include "solvers/qn.hpp"
#include "solvers/solver_fixtures.hpp"
#include "support/observer_recorder.hpp"

namespace torvale::solvers {
namespace {

using solver_tests::CountedObjective;
using solver_tests::LineSearchCase;
using testing::ObserverRecorder;
using Event = QnIteration::Event;

// Exercises the quasi-Newton minimiser from its parts up to whole runs: the BFGS update, the
// smallest step, the line search, then QUASINEWTON1. The parts are called directly on small arrays
// with results known by hand. A whole run goes through QnRun, which passes its options and
// recorder to the solver, while CountedObjective counts the evaluations and keeps the points. The
// tests then compare the termination code, the returned point, the evaluation count and the
// recorded reports, which must agree with one another. Many of the expected counts rest on a
// gradient costing two evaluations per coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Marks outputs before a call, so that one the solver left alone can be told from one it wrote.
constexpr double kUnset = -9.0;

TEST(QnDefaults, AreTheCentralStepAndItsSquare) {
  EXPECT_EQ(kQnDefaultGradtol, kCentralStep);
  EXPECT_EQ(kQnDefaultPartol, kCentralStep * kCentralStep);
  // The two tolerances differ on purpose: the negative one is replaced by its default, while zero
  // is a setting in its own right and must come through unchanged.
  const QnOptions opt = resolve_defaults(QnOptions{-1.0, 0.0, 7, false, false});
  EXPECT_EQ(opt.qn_gradtol, kQnDefaultGradtol);
  EXPECT_EQ(opt.qn_partol, 0.0);
}

// ---------------------------------------------------------------- BFGS

TEST(Bfgs, UpdateMeetsTheSecantConditionAndStaysSymmetric) {
  double H[4] = {2.0, 0.5, 0.5, 1.0};
  // s'y = 1*3 + 2*1 = 5, a cosine of about 0.71 between s and y, so the update is carried out and
  // not skipped.
  const double s[2] = {1.0, 2.0}, y[2] = {3.0, 1.0};
  BFGS(2, H, s, y);
  EXPECT_EQ(H[1], H[2]);
  // H approximates the inverse Hessian, so the condition reads H y = s. Storage is by columns:
  // H[2] is row 1, column 2.
  EXPECT_NEAR(H[0] * y[0] + H[2] * y[1], s[0], 1e-14);
  EXPECT_NEAR(H[1] * y[0] + H[3] * y[1], s[1], 1e-14);
}

struct SkipCase {
  const char* name;
  double s[2];
  double y[2];
  bool updates;
};

class BfgsCurvature : public ::testing::TestWithParam<SkipCase> {};

TEST_P(BfgsCurvature, UpdatesOnlyAboveTheCosineBound) {
  const SkipCase c = GetParam();
  // Deliberately not the identity: a skipped update that reset H instead of leaving it alone would
  // show up as a change.
  const double before[4] = {1.5, -0.25, -0.25, 0.75};
  double H[4];
  std::memcpy(H, before, sizeof H);
  BFGS(2, H, c.s, c.y);
  // The comparison is bit for bit, so a skip may not even rewrite H with rounded values.
  EXPECT_EQ(std::memcmp(H, before, sizeof H) != 0, c.updates);
}

// s = (1, 0), y = (c, 1): s'y = c against sqrt(1e-8 (c^2 + 1)), about 1e-4.
INSTANTIATE_TEST_SUITE_P(Cases, BfgsCurvature,
                         ::testing::Values(SkipCase{"ZeroGradientChange", {1.0, 2.0}, {0.0, 0.0}, false},
                                           SkipCase{"Orthogonal", {1.0, 0.0}, {0.0, 1.0}, false},
                                           SkipCase{"NegativeCurvature", {1.0, 0.0}, {-2.0, 1.0}, false},
                                           SkipCase{"BelowTheBound", {1.0, 0.0}, {5e-5, 1.0}, false},
                                           SkipCase{"AboveTheBound", {1.0, 0.0}, {2e-4, 1.0}, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Bfgs, ResetsToTheIdentityWhenADiagonalElementCollapses) {
  // y along the first axis and huge: the update leaves H(1,1) at rounding level.
  double H[4] = {1.0, 0.0, 0.0, 1.0};
  // s'y = 1e20 and the cosine is about 0.71, so the curvature check lets the update through. The
  // secant condition then forces H(1,1) = 1 / 1e20 = 1e-20, while H(2,2) comes to about 2.
  const double s[2] = {1.0, 1.0}, y[2] = {1e20, 0.0};
  BFGS(2, H, s, y);
  EXPECT_EQ(H[0], 1.0);
  EXPECT_EQ(H[1], 0.0);
  EXPECT_EQ(H[2], 0.0);
  EXPECT_EQ(H[3], 1.0);
}

// ---------------------------------------------------------------- line search

TEST(Minstep, ScalesByTheTolerance) {
  const double x[2] = {0.5, 4.0}, dx[2] = {2.0, -8.0};
  // The expected value fits a relative step |dx| / max(|x|, 1): 2 / 1 and 8 / 4 both give 2, and
  // 3e-11 / 2 = 1.5e-11.
  EXPECT_EQ(MINSTEP(2, x, dx, 3e-11), 1.5e-11);
  const double zero[2] = {0.0, 0.0};
  // With no direction the largest relative step is zero, and the quotient must come out as
  // infinity, not as NaN or an error.
  EXPECT_EQ(MINSTEP(2, x, zero, 3e-11), std::numeric_limits<double>::infinity());
}

class Qnstep : public ::testing::TestWithParam<LineSearchCase> {};

TEST_P(Qnstep, TriesTheExpectedPoints) {
  const LineSearchCase& c = GetParam();
  CountedObjective obj([&](int, const double* x) {
    const bool fails = c.fails(x[0]);
    return model::ObjectiveValue(fails ? kNaN : c.merit(x[0]), model::status_of(fails));
  });
  // Starting at 0 with direction 1 makes each point tried equal to its step length, so the
  // expected points can be read as the sequence of step lengths.
  const double x = 0.0, grad = c.slope;
  double dx = 1.0, step = -1.0, fnew = kUnset;
  QNSTEP(1, &x, &dx, &grad, c.g0, c.minstep, obj.fn(), step, fnew);

  // Has to be an assertion that ends the test, since the loop below indexes both lists by the same
  // k.
  ASSERT_EQ(obj.points.size(), c.points.size());
  for (std::size_t k = 0; k < c.points.size(); ++k) EXPECT_NEAR(obj.points[k][0], c.points[k], 1e-12) << k;
  EXPECT_NEAR(step, c.step, 1e-12);
  // The direction is passed as changeable, and its value after the call is part of the contract
  // being checked.
  EXPECT_EQ(dx, c.dx_after);
  if (c.backed_out) {
    EXPECT_EQ(fnew, kUnset);  // left as the caller had it
  } else {
    // The value handed back must belong to the last point tried. A NaN needs its own branch
    // because it is unequal even to itself, so EXPECT_EQ would fail on a correct result.
    const double last = obj.points.back()[0];
    const double expected = c.merit(last);
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(fnew));
    else
      EXPECT_EQ(fnew, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Qnstep, ::testing::ValuesIn(solver_tests::line_search_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------- QUASINEWTON1

double rosenbrock(int, const double* x) {
  // At the usual start (-1.2, 1), a = 1 - 1.44 = -0.44 and b = 2.2, so F = 19.36 + 4.84 = 24.2.
  // The minimum is 0 at (1, 1).
  const double a = x[1] - x[0] * x[0], b = 1.0 - x[0];
  return 100.0 * a * a + b * b;
}

// F = x'Ax/2 - b'x with A = [4 1; 1 3], b = (1, 2): minimiser (1/11, 7/11).
double quadratic(int, const double* x) {
  // The components of A x; the gradient of F is A x - b.
  const double ax0 = 4.0 * x[0] + 1.0 * x[1], ax1 = 1.0 * x[0] + 3.0 * x[1];
  return 0.5 * (x[0] * ax0 + x[1] * ax1) - (1.0 * x[0] + 2.0 * x[1]);
}
// Check: A x = ((4 + 7) / 11, (1 + 21) / 11) = (1, 2) = b, so the gradient vanishes here.
constexpr double kQuadMin[2] = {1.0 / 11.0, 7.0 / 11.0};

// One run with its options and everything it leaves behind. Set opt before calling minimise, and
// take a fresh QnRun for each run, so that the recorder holds the reports of one run alone.
struct QnRun {
  double x[2] = {kUnset, kUnset};
  QnSummary s;
  ObserverRecorder progress;
  QnOptions opt;

  void minimise(CountedObjective& obj, int n, const double* x0) {
    s = QUASINEWTON1(obj.fn(), n, x0, x, opt, progress);
  }
};

TEST(QuasiNewton1, MinimisesRosenbrockWithWindowLinesOnly) {
  CountedObjective obj(rosenbrock);
  const double x0[2] = {-1.2, 1.0};
  QnRun r;
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 0);
  EXPECT_NEAR(r.x[0], 1.0, 1e-4);
  // Twice the bound on x1: along the valley x2 = x1^2, an error e in x1 near 1 becomes about 2e in
  // x2.
  EXPECT_NEAR(r.x[1], 1.0, 2e-4);
  // Exact equality: the reported value must be the one at the returned point, not at a
  // neighbouring iterate.
  EXPECT_EQ(r.s.value, rosenbrock(2, r.x));
  EXPECT_LT(r.s.max_relative_gradient, kQnDefaultGradtol);

  EXPECT_EQ(r.s.objective_evaluations, obj.calls);

  // The start once, then one record for every iteration, numbered from 1.
  const auto iterations = static_cast<std::size_t>(r.s.iterations);
  ASSERT_EQ(r.progress.qn.size(), 1 + iterations);
  EXPECT_EQ(r.progress.qn[0].event, Event::started);
  for (std::size_t k = 1; k <= iterations; ++k) {
    EXPECT_EQ(r.progress.qn[k].event, Event::iteration);
    EXPECT_EQ(r.progress.qn[k].iteration, static_cast<long long>(k));
  }
  EXPECT_EQ(r.progress.qn.back().max_relative_gradient, r.s.max_relative_gradient);
  EXPECT_EQ(r.progress.qn.back().value, r.s.value);
}

TEST(QuasiNewton1, FullStepsOnAQuadraticCostOneValueAndOneGradientPerIteration) {
  CountedObjective obj(quadratic);
  const double x0[2] = {2.0, -1.0};
  QnRun r;
  // Switches the line search off, so an iteration evaluates just one new point before its
  // gradient.
  r.opt.qn_global = false;
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 0);
  // A gradient below 6e-6 puts x within about 3e-6 of the minimiser (A's
  // smallest eigenvalue is 2.38).
  EXPECT_NEAR(r.x[0], kQuadMin[0], 1e-5);
  EXPECT_NEAR(r.x[1], kQuadMin[1], 1e-5);
  // The start costs 1 value + 2 * 2 gradient evaluations = 5, and each iteration the same again;
  // three iterations, for example, would make 20.
  EXPECT_EQ(obj.calls, (1 + 2 * 2) + static_cast<int>(r.s.iterations) * (1 + 2 * 2));
}

TEST(QuasiNewton1, FullStepIsTakenEvenWhenItIncreasesTheObjective) {
  // F = 2x^2 from 3: the first direction -F'(3) = -12 overshoots to -9.
  CountedObjective obj([](int, const double* x) { return 2.0 * x[0] * x[0]; });
  const double x0 = 3.0;
  QnRun r;
  r.opt.qn_global = false;
  r.opt.qn_maxit = 1;
  r.minimise(obj, 1, &x0);
  EXPECT_EQ(r.s.code(), 3);
  // On reaching the limit the counter has already moved on to the iteration that was refused:
  // limit 1 gives 2, though one iteration was done.
  EXPECT_EQ(r.s.iterations, 2);
  EXPECT_NEAR(r.x[0], -9.0, 1e-8);
  EXPECT_NEAR(r.s.value, 162.0, 1e-6);
  // Value and gradient at 3, then value and gradient at the new point: 6 evaluations.
  EXPECT_EQ(obj.calls, 1 + 2 + 1 + 2);
  ASSERT_EQ(r.progress.qn.size(), 2u);
  const QnIteration& it = r.progress.qn[1];
  EXPECT_EQ(it.iteration, 1);
  EXPECT_EQ(it.max_relative_gradient, r.s.max_relative_gradient);
  EXPECT_EQ(it.step, 1.0);
  EXPECT_EQ(it.value, r.s.value);
  EXPECT_NEAR(r.s.max_relative_gradient, 2.0, 1e-8);  // |F'(-9)| 9 / F(-9) = 36 * 9 / 162
}

TEST(QuasiNewton1, AcceptsAStartPointWithATinyGradientWithoutOutput) {
  CountedObjective obj(quadratic);
  QnRun r;
  r.minimise(obj, 2, kQuadMin);
  EXPECT_EQ(r.s.code(), 0);
  EXPECT_EQ(r.s.value, quadratic(2, kQuadMin));
  // Not compared with zero: 1/11 and 7/11 are rounded, and the gradient comes from differences.
  EXPECT_LT(r.s.max_relative_gradient, 0.001 * kQnDefaultGradtol);
  EXPECT_EQ(r.s.iterations, 0);  // not written
  EXPECT_EQ(r.x[0], kQuadMin[0]);
  EXPECT_EQ(r.x[1], kQuadMin[1]);
  EXPECT_EQ(obj.calls, 1 + 4);
  EXPECT_TRUE(r.progress.empty());
}

TEST(QuasiNewton1, FailingStartPointGivesCodeOneAndWritesNothingElse) {
  QnRun r;
  CountedObjective obj(
      [](int, const double*) { return model::ObjectiveValue(kNaN, model::EvalStatus::failed); });
  const double x0[2] = {0.5, 0.25};
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 1);
  // Nothing but the code is written.
  EXPECT_EQ(r.s.max_relative_gradient, 0.0);
  EXPECT_EQ(r.s.value, 0.0);
  EXPECT_EQ(r.s.iterations, 0);
  // The point is filled in even on this path: it holds the start, not kUnset.
  EXPECT_EQ(r.x[0], 0.5);
  EXPECT_EQ(r.x[1], 0.25);
  // A start without a value ends the run before any gradient evaluation.
  EXPECT_EQ(obj.calls, 1);
  EXPECT_TRUE(r.progress.empty());
}

// Values that are not finite, never reported as failed: each ends the
// minimisation with code 1 at the last point whose value and gradient are known.
struct NoValueCase {
  const char* name;
  double (*f)(int, const double*);
  bool global;
  int calls;     // objective evaluations in all
  bool written;  // the value at the start point is reported
};

double nan_everywhere(int, const double*) { return kNaN; }
double inf_everywhere(int, const double*) { return std::numeric_limits<double>::infinity(); }
// The quadratic at the start point (2, -1) only: its gradient has no value.
double only_at_start(int n, const double* x) { return x[0] == 2.0 && x[1] == -1.0 ? quadratic(n, x) : kNaN; }
// The quadratic, except where x1 < 1.5: the full step from (2, -1) lands there.
double hole_below(int n, const double* x) { return x[0] < 1.5 ? kNaN : quadratic(n, x); }

class NoValue : public ::testing::TestWithParam<NoValueCase> {};

TEST_P(NoValue, EndsWithCodeOneAtTheLastPointWithAValue) {
  const NoValueCase& c = GetParam();
  CountedObjective obj(c.f);
  const double x0[2] = {2.0, -1.0};
  QnRun r;
  r.opt.qn_global = c.global;
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 1);
  EXPECT_EQ(r.x[0], 2.0);
  EXPECT_EQ(r.x[1], -1.0);
  // F(2, -1) = 7.5, so a value that was written is clearly distinct from the untouched 0. It is
  // kept even where just the gradient has no value.
  EXPECT_EQ(r.s.value, c.written ? quadratic(2, x0) : 0.0);
  EXPECT_EQ(obj.calls, c.calls);
}

// In the FullStep case the gradient at (2, -1) is (7 - 1, -1 - 2) = (6, -3), so the first full
// step goes to (-4, 2), inside the hole. That is the one evaluation beyond the 1 + 4 at the start.
INSTANTIATE_TEST_SUITE_P(Cases, NoValue,
                         ::testing::Values(NoValueCase{"NaNAtTheStart", nan_everywhere, true, 1, false},
                                           NoValueCase{"InfinityAtTheStart", inf_everywhere, true, 1, false},
                                           NoValueCase{"GradientAtTheStart", only_at_start, true, 1 + 4,
                                                       true},
                                           NoValueCase{"FullStep", hole_below, false, 1 + 4 + 1, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The minimiser (1/11, 7/11) lies where the objective is NaN without a
// failure reported: the minimisation never ends there, nor reports a
// convergence, and ends at a point with a finite value.
TEST(QuasiNewton1, NeverConvergesToAPointWithoutValue) {
  CountedObjective obj([](int n, const double* x) { return x[0] < 0.5 ? kNaN : quadratic(n, x); });
  const double x0[2] = {2.0, -1.0};
  QnRun r;
  r.minimise(obj, 2, x0);
  // Which code ends the run is left open; the rule is that it must not claim convergence.
  EXPECT_NE(r.s.code(), 0);
  EXPECT_GE(r.x[0], 0.5);
  EXPECT_TRUE(std::isfinite(r.x[1]));
  EXPECT_EQ(r.s.value, quadratic(2, r.x));
  for (const QnIteration& it : r.progress.qn) EXPECT_TRUE(std::isfinite(it.value));
}

TEST(QuasiNewton1, LineSearchThatCannotEvaluateGivesCodeTwoAtTheStartPoint) {
  // Fine for the start point and its gradient, failing afterwards.
  QnRun r;
  CountedObjective obj;
  // The body is assigned after construction because it reads the counter of the object it belongs
  // to. The start point uses 1 + 4 = 5 evaluations, so the first trial point of the line search
  // already fails.
  obj.body = [&](int n, const double* x) {
    const bool fails = obj.calls > 5;
    return model::ObjectiveValue(fails ? kNaN : quadratic(n, x), model::status_of(fails));
  };
  const double x0[2] = {2.0, -1.0};
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 2);
  EXPECT_EQ(r.x[0], 2.0);
  EXPECT_EQ(r.x[1], -1.0);
  EXPECT_EQ(r.s.value, quadratic(2, x0));
  // The iteration that broke off is counted but never reported, hence one in the summary and no
  // iteration record.
  EXPECT_EQ(r.s.iterations, 1);
  EXPECT_EQ(r.progress.qn.size(), 1u);  // the start only
}

TEST(QuasiNewton1, ZeroGradientToleranceEndsWithCodeTwoAtTheMinimum) {
  CountedObjective obj(quadratic);
  const double x0[2] = {2.0, -1.0};
  QnRun r;
  // Zero is kept as given, so the run goes on until the line search finds no further progress.
  r.opt.qn_gradtol = 0.0;
  r.minimise(obj, 2, x0);
  // Code 2 need not mean a poor point: here the result is held to 1e-8, tighter than the 1e-5 of
  // the full-step test that converges normally.
  EXPECT_EQ(r.s.code(), 2);
  EXPECT_NEAR(r.x[0], kQuadMin[0], 1e-8);
  EXPECT_NEAR(r.x[1], kQuadMin[1], 1e-8);
  EXPECT_EQ(r.s.value, quadratic(2, r.x));
}

struct LimitCase {
  double maxit;
  double counter;  // stats(4) on return
};

class IterationLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(IterationLimit, GivesCodeThreeWithTheObjectiveAtTheLastIterate) {
  const LimitCase c = GetParam();
  CountedObjective obj(rosenbrock);
  const double x0[2] = {-1.2, 1.0};
  QnRun r;
  r.opt.qn_maxit = iteration_cap(c.maxit);
  r.minimise(obj, 2, x0);
  EXPECT_EQ(r.s.code(), 3);
  EXPECT_EQ(r.s.iterations, c.counter);
  EXPECT_EQ(r.s.value, rosenbrock(2, r.x));
  // The counter is one ahead of the work done: a limit of 2 returns 3 with two iteration records,
  // and limits 0 and -1 return 1 with none.
  EXPECT_EQ(ObserverRecorder::count(r.progress.qn, Event::iteration),
            static_cast<std::size_t>(c.counter - 1.0));
  if (c.counter == 1.0) {
    EXPECT_EQ(r.x[0], -1.2);
    // Even with no iteration allowed, the value and gradient at the start are evaluated.
    EXPECT_EQ(obj.calls, 1 + 4);
  }
}

// A limit of -1 is what a QNP.txt without qn_maxit gives: no iteration at all.
INSTANTIATE_TEST_SUITE_P(Limits, IterationLimit,
                         ::testing::Values(LimitCase{2.0, 3.0}, LimitCase{0.0, 1.0}, LimitCase{-1.0, 1.0}));

// An observer's stop ends the minimisation at the point it was told of
// (code 4): at the start point, or at the new point of an iteration.
TEST(QuasiNewton1, StopsWhereItsObserverSays) {
  const double x0[2] = {-1.2, 1.0};
  for (const Event e : {Event::started, Event::iteration}) {
    CountedObjective obj(rosenbrock);
    QnRun r;
    r.progress.stop_qn = [e](const QnIteration& it) { return it.event == e; };
    r.minimise(obj, 2, x0);
    // Exactly one such event: a solver that ignored the stop would go on to report further
    // iterations.
    EXPECT_EQ(ObserverRecorder::count(r.progress.qn, e), 1u);
    if (e == Event::iteration)
      EXPECT_NE(r.x[0], -1.2);
    else
      EXPECT_EQ(r.x[0], -1.2);
    EXPECT_EQ(r.s.code(), 4);
    // The same count for both stops: the counter stands at 1 from the start report on, and a stop
    // after the first iteration comes before it advances.
    EXPECT_EQ(r.s.iterations, 1);
    EXPECT_EQ(r.s.value, rosenbrock(2, r.x));
  }
}

TEST(QuasiNewton1, ShowsNothingWithoutPrint) {
  CountedObjective obj(rosenbrock);
  const double x0[2] = {-1.2, 1.0};
  QnRun r;
  r.opt.qn_print = false;
  r.minimise(obj, 2, x0);
  // Turning the reports off must not affect the minimisation itself, which still converges; even
  // the start report is left out.
  EXPECT_EQ(r.s.code(), 0);
  EXPECT_TRUE(r.progress.empty());
}

}  // namespace
}  // namespace torvale::solvers
