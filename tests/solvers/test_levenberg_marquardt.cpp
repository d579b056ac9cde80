// Levenberg-Marquardt: the minima of the shared sums of squares, and how it
// ends when it is stopped, cannot start or is given options it refuses.
#include "solvers/levenberg_marquardt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "solver_fixtures.hpp"
#include "solvers/qn.hpp"

namespace torvale::solvers {
namespace {

using solver_tests::LeastSquaresCase;

LeastSquaresProblem problem_of(const LeastSquaresCase& c) {
  LeastSquaresProblem p;
  p.m = c.m;
  p.n = c.n;
  p.residuals = [&c](const double* x, double* f) {
    c.residuals(x, f);
    return model::EvalStatus::ok;
  };
  p.jacobian = [&c](const double* x, double* J) {
    c.jacobian(x, J);
    return model::EvalStatus::ok;
  };
  return p;
}

// Each case's minimiser to about the rounding of its residuals, in a few
// Jacobians; the quasi-Newton minimiser finds the same minima from the same
// starts, to its own tolerance.
TEST(LevenbergMarquardt, FindsTheMinimaOfTheSharedProblems) {
  for (const LeastSquaresCase& c : solver_tests::least_squares_cases()) {
    std::vector<double> x(c.x0.size());
    NoObserver none;
    const LevenbergMarquardtSummary s =
        LevenbergMarquardt(problem_of(c), c.x0.data(), x.data(), LevenbergMarquardtOptions{}, none);
    EXPECT_EQ(s.termination, Termination::converged) << c.name << ": " << s.message;
    EXPECT_LT(s.iterations, 40) << c.name;
    for (int l = 0; l < c.n; ++l) EXPECT_NEAR(x[l], c.xmin[l], 1e-10) << c.name << " " << l;
    EXPECT_NEAR(s.value, c.fmin, 1e-12) << c.name;

    std::vector<double> f(static_cast<std::size_t>(c.m));
    const model::ObjectiveFn F = [&](int, const double* p) {
      c.residuals(p, f.data());
      double v = 0.0;
      for (double r : f) v += r * r;
      return model::ObjectiveValue(v);
    };
    QnOptions qn;
    qn.qn_gradtol = 1e-10;
    qn.qn_maxit = 2000;
    std::vector<double> y(c.x0.size());
    const QnSummary q = QUASINEWTON1(F, c.n, c.x0.data(), y.data(), qn, none);
    EXPECT_LE(q.code(), 2) << c.name;
    for (int l = 0; l < c.n; ++l) EXPECT_NEAR(y[l], c.xmin[l], 1e-4) << c.name << " quasi-Newton " << l;
  }
}

// Told of each Jacobian in turn; a stop ends it at the iterate it was told of.
TEST(LevenbergMarquardt, AnObserverStopsItAtTheIterateItWasToldOf) {
  const LeastSquaresCase c = solver_tests::least_squares_cases()[0];
  struct StopAtSecond final : IterationObserver {
    std::vector<LeastSquaresIteration> seen;
    Next on(const LeastSquaresIteration& it) override {
      seen.push_back(it);
      return it.iteration == 2 ? Next::stop : Next::proceed;
    }
  } observer;
  std::vector<double> x(2);
  const LevenbergMarquardtSummary s =
      LevenbergMarquardt(problem_of(c), c.x0.data(), x.data(), LevenbergMarquardtOptions{}, observer);
  EXPECT_EQ(s.termination, Termination::stopped);
  ASSERT_EQ(observer.seen.size(), 2u);
  EXPECT_EQ(s.iterations, 2);
  EXPECT_EQ(s.value, observer.seen[1].value);
  EXPECT_LT(observer.seen[1].value, observer.seen[0].value);
  std::vector<double> f(2);
  c.residuals(x.data(), f.data());
  EXPECT_EQ(f[0] * f[0] + f[1] * f[1], s.value);
}

// Points without residuals are never taken: at the start the minimiser
// cannot begin; a region beyond the start that fails is backed away from, and
// the minimum found on the near side; a Jacobian that fails ends it.
TEST(LevenbergMarquardt, PointsWithoutResidualsAreNeverTaken) {
  const LeastSquaresCase line = solver_tests::least_squares_cases()[1];
  LeastSquaresProblem p = problem_of(line);
  NoObserver none;
  std::vector<double> x(2);
  const std::vector<double> beyond = {10.0, 0.0};
  p.residuals = [&line](const double* at, double* f) {
    line.residuals(at, f);
    if (at[0] > 5.0) f[0] = std::numeric_limits<double>::quiet_NaN();
    return model::EvalStatus::ok;
  };
  EXPECT_EQ(LevenbergMarquardt(p, beyond.data(), x.data(), {}, none).termination,
            Termination::evaluation_failed);
  EXPECT_EQ(x, beyond);

  // The full Gauss-Newton step from (0, 0) lands on the minimum; with
  // everything above an intercept of 1 failing, the damped steps creep up to it.
  p.residuals = [&line](const double* at, double* f) {
    line.residuals(at, f);
    return model::status_of(at[0] > 1.0);
  };
  const LevenbergMarquardtSummary s = LevenbergMarquardt(p, line.x0.data(), x.data(), {}, none);
  EXPECT_LE(x[0], 1.0);
  EXPECT_GT(x[0], 0.9);
  EXPECT_NE(s.termination, Termination::evaluation_failed);

  p = problem_of(line);
  p.jacobian = [](const double*, double* J) {
    J[0] = std::numeric_limits<double>::infinity();
    return model::EvalStatus::ok;
  };
  EXPECT_EQ(LevenbergMarquardt(p, line.x0.data(), x.data(), {}, none).termination,
            Termination::jacobian_failed);
}

TEST(LevenbergMarquardt, RefusesOptionsAndProblemsItCannotUse) {
  LevenbergMarquardtOptions bad[5];
  bad[0].max_iterations = 0;
  bad[1].step_tolerance = -1.0;
  bad[2].function_tolerance = std::numeric_limits<double>::quiet_NaN();
  bad[3].initial_damping = 0.0;
  bad[4].max_rejections = 0;
  const LeastSquaresCase c = solver_tests::least_squares_cases()[1];
  std::vector<double> x(2);
  NoObserver none;
  for (const LevenbergMarquardtOptions& o : bad) {
    EXPECT_FALSE(o.validate().empty());
    EXPECT_THROW(LevenbergMarquardt(problem_of(c), c.x0.data(), x.data(), o, none), std::invalid_argument);
  }
  EXPECT_TRUE(LevenbergMarquardtOptions{}.validate().empty());
  LeastSquaresProblem wide = problem_of(c);
  wide.m = 1;  // fewer residuals than unknowns
  EXPECT_THROW(LevenbergMarquardt(wide, c.x0.data(), x.data(), {}, none), std::invalid_argument);
}

}  // namespace
}  // namespace torvale::solvers
