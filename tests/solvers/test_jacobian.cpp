// Central differences: step rules, effective steps, evaluation counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "solvers/convergence.hpp"
#include "solvers/jacobian.hpp"
#include "solvers/solver_fixtures.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::solvers {
namespace {

using solver_tests::CountedObjective;
using solver_tests::CountedSystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CentralStep, IsTheSinglePrecisionCubeRootOfEpsilon) {
  const double eps = std::ldexp(1.0, -52);
  EXPECT_EQ(kCentralStep, std::pow(eps, static_cast<double>(1.0f / 3.0f)));
  EXPECT_NE(kCentralStep, std::cbrt(eps));
}

// f1 = x1^2 x2 - 3, f2 = sin(x1) + x2^3, f3 = x1 x2 x3.
void three_equations(int, const double* x, double* f) {
  f[0] = x[0] * x[0] * x[1] - 3.0;
  f[1] = std::sin(x[0]) + x[1] * x[1] * x[1];
  f[2] = x[0] * x[1] * x[2];
}

TEST(Cdjac, MatchesTheAnalyticJacobianWithTwoEvaluationsPerColumn) {
  CountedSystem sys{three_equations};
  const std::vector<double> x = {1.5, -0.7, 0.0};
  const std::vector<double> x_before = x;
  std::vector<double> J(9);
  CDJAC(3, 3, x.data(), sys.fn(), J.data());

  EXPECT_EQ(sys.calls, 6);
  EXPECT_EQ(x, x_before);
  const double a = x[0], b = x[1], c = x[2];
  const double exact[9] = {2 * a * b, std::cos(a), b * c,   // column 1: d/dx1
                           a * a,     3 * b * b,   a * c,   // column 2
                           0.0,       0.0,         a * b};  // column 3
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(J[k], exact[k], 1e-9) << "entry " << k;

  // Column by column, the plus point first, only that component moved.
  for (int j = 0; j < 3; ++j) {
    const auto& plus = sys.points[2 * j];
    const auto& minus = sys.points[2 * j + 1];
    for (int i = 0; i < 3; ++i) {
      if (i == j) continue;
      EXPECT_EQ(plus[i], x[i]);
      EXPECT_EQ(minus[i], x[i]);
    }
    EXPECT_GT(plus[j], x[j]);
    EXPECT_LT(minus[j], x[j]);
  }

  // Every copy is reset: a second call gives the same bits.
  std::vector<double> J2(9);
  CDJAC(3, 3, x.data(), sys.fn(), J2.data());
  for (int k = 0; k < 9; ++k) EXPECT_EQ(std::memcmp(&J[k], &J2[k], sizeof(double)), 0) << "entry " << k;
}

// A coefficient far below the vector's largest: a step of its own size is
// rounded away in x1 + x2, which would leave its column exactly zero. It steps
// by the floor kNegligible max|x|; components of ordinary size keep |xj| hc.
TEST(Cdjac, TinyComponentBesideLargeOnesKeepsItsColumn) {
  CountedSystem sys{[](int, const double* x, double* f) {
    f[0] = x[0] + x[1] + x[2];
    f[1] = x[0] - 2.0 * x[1];
    f[2] = x[2];
  }};
  const double x[3] = {1.5, 2.7e-13, 3e-7};
  double J[9];
  CDJAC(3, 3, x, sys.fn(), J);
  EXPECT_NEAR(J[3], 1.0, 1e-3);  // the floor step is small against 1.5: a few digits are lost
  EXPECT_NEAR(J[4], -2.0, 2e-3);
  EXPECT_EQ(sys.points[0][0], 1.5 + 1.5 * kCentralStep);
  EXPECT_EQ(sys.points[2][1], 2.7e-13 + kCentralStep * (kNegligible * 1.5));
  EXPECT_EQ(sys.points[4][2], 3e-7 + 3e-7 * kCentralStep);
}

// The 2n points handed to a batch that spreads them over threads give the
// same bits and the status of the last evaluation, x - h_n e_n.
TEST(Cdjac, BatchOfThePointsOnThreadsGivesTheSameColumns) {
  const std::vector<double> x = {1.5, -0.7, 0.25, 0.0};
  CountedSystem sys{[](int, const double* v, double* f) {
    for (int i = 0; i < 4; ++i) f[i] = std::sin(v[i] * v[(i + 1) % 4]) + v[i] * v[i] * v[3];
    return v[3] < 0.0 ? model::EvalStatus::failed : model::EvalStatus::ok;
  }};
  std::vector<double> J1(16);
  const model::EvalStatus s1 = CDJAC(4, 4, x.data(), sys.fn(), J1.data());
  EXPECT_EQ(s1, model::EvalStatus::failed);  // the last point moves x4 below zero
  for (const int threads : {1, 2, 7}) {
    const toolbox::Team team(threads, toolbox::Team::Load::ignored);
    const model::SystemBatchFn batch = [&](int m, int n, int count, const double* p, double* f,
                                           model::EvalStatus* status) {
      team.for_each(count, [&](int q, int) { status[q] = sys.body(n, p + q * n, f + q * m); });
    };
    std::vector<double> J(16);
    EXPECT_EQ(CDJAC(4, 4, x.data(), batch, J.data()), s1);
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ(std::memcmp(&J[k], &J1[k], sizeof(double)), 0) << threads << " " << k;
  }
}

TEST(Cdjac, GoesOnWithTheOtherColumnsWhenAnEvaluationFails) {
  // Fails (NaN everywhere) whenever x1 is moved.
  CountedSystem sys{[](int, const double* x, double* f) {
    const bool moved = x[0] != 2.0;
    f[0] = moved ? kNaN : 3.0 * x[1];
    f[1] = moved ? kNaN : x[1] * x[1];
  }};
  const double x[2] = {2.0, 1.0};
  double J[4];
  CDJAC(2, 2, x, sys.fn(), J);
  EXPECT_EQ(sys.calls, 4);
  EXPECT_TRUE(std::isnan(J[0]));
  EXPECT_TRUE(std::isnan(J[1]));
  EXPECT_NEAR(J[2], 3.0, 1e-9);
  EXPECT_NEAR(J[3], 2.0, 1e-9);
}

// Rosenbrock: 100 (x2 - x1^2)^2 + (1 - x1)^2.
double rosenbrock(int, const double* x) {
  const double a = x[1] - x[0] * x[0], b = 1.0 - x[0];
  return 100.0 * a * a + b * b;
}

TEST(Cdgrad, MatchesTheRosenbrockGradientWithTwoEvaluationsPerComponent) {
  CountedObjective obj{rosenbrock};
  const double x[2] = {-1.2, 1.0};
  double g[2];
  CDGRAD(2, x, obj.fn(), g);
  EXPECT_EQ(obj.calls, 4);
  EXPECT_NEAR(g[0], -215.6, 1e-7);
  EXPECT_NEAR(g[1], -88.0, 1e-7);
  EXPECT_EQ(x[0], -1.2);
  EXPECT_EQ(x[1], 1.0);
}

// The plus and minus points each routine places for one component t.
struct StepCase {
  double t;
  double jac_step;   // CDJAC: |t| hc, or hc for t = 0
  double grad_step;  // CDGRAD: max(|t|, 1) hc, negative for t < 0
};

class StepRules : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepRules, PlacePlusAndMinusPoints) {
  const StepCase c = GetParam();
  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0]; }};
  double J;
  CDJAC(1, 1, &c.t, sys.fn(), &J);
  ASSERT_EQ(sys.points.size(), 2u);
  EXPECT_EQ(sys.points[0][0], c.t + c.jac_step);
  EXPECT_EQ(sys.points[1][0], c.t - c.jac_step);

  CountedObjective obj{[](int, const double* x) { return x[0]; }};
  double g;
  CDGRAD(1, &c.t, obj.fn(), &g);
  ASSERT_EQ(obj.points.size(), 2u);
  EXPECT_EQ(obj.points[0][0], c.t + c.grad_step);
  EXPECT_EQ(obj.points[1][0], c.t - c.grad_step);
}

INSTANTIATE_TEST_SUITE_P(Components, StepRules,
                         ::testing::Values(StepCase{0.0, kCentralStep, kCentralStep},
                                           StepCase{0.5, 0.5 * kCentralStep, kCentralStep},
                                           StepCase{-0.5, 0.5 * kCentralStep, -kCentralStep},
                                           StepCase{1.0, kCentralStep, kCentralStep},
                                           StepCase{-1.0, kCentralStep, -kCentralStep},
                                           StepCase{4.0, 4.0 * kCentralStep, 4.0 * kCentralStep},
                                           StepCase{-250.0, 250.0 * kCentralStep, -250.0 * kCentralStep},
                                           StepCase{1e-300, 1e-300 * kCentralStep, kCentralStep}));

TEST(CentralDifferences, DivideByTheStepAsStoredAndPlaceTheMinusPointWithTheStepAsComputed) {
  // t + h is not representable here, so xp - t differs from h.
  const double t = 1.0 / 3.0;
  const double h_jac = t * kCentralStep;
  ASSERT_NE((t + h_jac) - t, h_jac);

  CountedSystem sys{[](int, const double* x, double* f) { f[0] = x[0]; }};
  double J;
  CDJAC(1, 1, &t, sys.fn(), &J);
  const double xp = t + h_jac, xm = t - h_jac;
  EXPECT_EQ(sys.points[1][0], xm);
  EXPECT_EQ(J, (xp - xm) / (2.0 * (xp - t)));
  EXPECT_NE(J, (xp - xm) / (2.0 * h_jac));

  const double u = 3.0 + 1.0 / 3.0;  // |u| > 1: CDGRAD's step is |u| hc
  const double h_grad = u * kCentralStep;
  ASSERT_NE((u + h_grad) - u, h_grad);
  CountedObjective obj{[](int, const double* x) { return x[0]; }};
  double g;
  CDGRAD(1, &u, obj.fn(), &g);
  const double up = u + h_grad, um = u - h_grad;
  EXPECT_EQ(obj.points[1][0], um);
  EXPECT_EQ(g, (up - um) / (2.0 * (up - u)));
  EXPECT_NE(g, (up - um) / (2.0 * h_grad));
}

TEST(AbsOrOne, IsOneForNaN) {
  EXPECT_EQ(abs_or_one(kNaN), 1.0);
  EXPECT_EQ(abs_or_one(-0.25), 1.0);
  EXPECT_EQ(abs_or_one(-3.0), 3.0);
  EXPECT_EQ(abs_or_one(-std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace torvale::solvers
