#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "diagnostics/collocation_search_roots.hpp"
#include "diagnostics/euler_errors.hpp"
#include "diagnostics/normal_rule.hpp"
#include "model/policy.hpp"
#include "model/residual.hpp"
#include "support/allocation_counter.hpp"
#include "support/calibration.hpp"

namespace torvale::diagnostics {
namespace {

using model::ModelState;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The closed-form model in both bases, with quadrature and with the chain.
std::vector<ModelState> closed_form_models() {
  std::vector<ModelState> out;
  for (bool mca : {false, true}) {
    const testing::Calibration c = testing::log_full_depreciation(mca, 0.9);
    out.push_back(testing::complete_model(1, c));
    out.push_back(testing::tensor_model(2, 2, c));
  }
  return out;
}

std::string describe(const ModelState& ms) {
  return std::string(ms.complete ? "complete" : "tensor") + (ms.mca ? ", Markov chain" : ", quadrature");
}

// Adds e0 to the coefficient of T0 and e1 to that of T1(z~): the closed-form
// psi times exp(e0 + e1 z~).
std::vector<double> perturbed(const ModelState& ms, double e0, double e1) {
  std::vector<double> a = testing::closed_form_coefficients(ms);
  a[0] += e0;
  a[ms.complete ? 1 : 2] += e1;
  return a;
}

double zmapped(const ModelState& ms, double z) { return (z - ms.zmin) * 2.0 / (ms.zmax - ms.zmin) - 1.0; }

// The error of the perturbed closed-form policy, by hand. With log utility
// and full depreciation, c = (1 - alpha beta) y e^-(e0 + e1 z~) and
// k' = y - c; next period's psi' is the closed form times exp(e0 + e1 z~'),
// so u'(c') R' = alpha exp(e0 + e1 z~') / ((1 - alpha beta) k') and
// E = beta alpha e^e0 E[exp(e1 z~')] / ((1 - alpha beta) k'). z~' is linear
// in the innovation, A + B x, so the normal expectation is
// exp(e1 A + e1^2 B^2 / 2); the chain's is its transition's sum.
double perturbed_error(const ModelState& ms, double e0, double e1, double z, double k) {
  const double ab = ms.alpha * ms.beta;
  const double y = std::exp(z) * std::pow(k, ms.alpha);
  const double c = (1.0 - ab) * y * std::exp(-(e0 + e1 * zmapped(ms, z)));
  const double kp = y - c;
  double m = 0.0;
  if (ms.mca) {
    std::vector<double> p(static_cast<std::size_t>(ms.nz));
    model::ARMC1(ms, z, p.data());
    for (int j = 0; j < ms.nz; ++j) m += p[j] * std::exp(e1 * zmapped(ms, ms.zgrid[j]));
  } else {
    const double a = zmapped(ms, ms.rho * z), b = 2.0 * ms.sigma / (ms.zmax - ms.zmin);
    m = std::exp(e1 * a + 0.5 * e1 * e1 * b * b);
  }
  const double expectation = ms.beta * ms.alpha * std::exp(e0) * m / ((1.0 - ab) * kp);
  return 1.0 - (1.0 / expectation) / c;
}

// psi = 1 / ((1 - alpha beta) e^z k^alpha) solves the model exactly: the
// errors over the whole grid are rounding.
TEST(EulerErrors, ClosedFormSolutionHasRoundingLevelErrorsEverywhere) {
  for (const ModelState& ms : closed_form_models()) {
    SCOPED_TRACE(describe(ms));
    const std::vector<double> a = testing::closed_form_coefficients(ms);
    EulerErrorEvaluator ev(ms, a.data());
    EulerErrorTally tally;
    grid_euler_errors(ev, Grid{}, tally);
    const EulerErrorStats s = tally.stats();
    EXPECT_EQ(s.points, 10000);
    EXPECT_EQ(s.nonfinite, 0);
    EXPECT_EQ(s.binding, 0);
    EXPECT_LT(s.max_log10, -14.0);
    EXPECT_LT(s.mean_log10, -15.0);
  }
}

// The perturbed policies miss by what follows from the perturbation, state
// by state: a level shift misses by (1 - alpha beta)(e^-e0 - 1)/(alpha beta)
// everywhere, a tilt in z by an amount that varies with z and the
// expectation of the tilt next period.
TEST(EulerErrors, PerturbedClosedFormMissesByTheAnalyticError) {
  struct Case {
    double e0, e1;
  };
  // Tilts small enough that the constraint binds at no node: 0.6544 e^(e1 z~') < 1.
  const Case cases[] = {{1e-3, 0.0}, {-0.05, 0.0}, {0.0, 0.02}, {0.01, -0.1}};
  for (const ModelState& ms : closed_form_models()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(describe(ms) + ", e0 " + std::to_string(c.e0) + ", e1 " + std::to_string(c.e1));
      const std::vector<double> a = perturbed(ms, c.e0, c.e1);
      EulerErrorEvaluator ev(ms, a.data());
      for (double z : {ms.zmin, -0.3 * ms.zmax, 0.0, 0.8 * ms.zmax, ms.zmax}) {
        for (double k : {ms.kmin, 0.5 * ms.kstar, ms.kstar, 1.7 * ms.kstar, ms.kmax}) {
          const EulerError e = ev.at(z, k);
          EXPECT_FALSE(e.binding);
          EXPECT_NEAR(e.error, perturbed_error(ms, c.e0, c.e1, z, k), 1e-13) << "z " << z << " k " << k;
        }
      }
      if (c.e1 == 0.0) {
        const double ab = ms.alpha * ms.beta;
        EXPECT_NEAR(ev.at(0.0, ms.kstar).error, (1.0 - ab) * (std::exp(-c.e0) - 1.0) / ab, 1e-13);
      }
    }
  }
}

// The expectation and the constraint both ways, against the definition
// evaluated with the policy itself at every node of the same rule: on the
// spurious root of the collocation-search example the constraint binds at
// about half the domain, now and next period, with multipliers of both signs.
TEST(EulerErrors, FollowTheDefinitionWhereTheConstraintBindsNowOrNextPeriod) {
  const ModelState ms = testing::collocation_search_model();
  const std::vector<double>& a = testing::kCollocationSearchSpuriousRoot;
  const NormalRule rule = gauss_hermite_normal(EulerErrorOptions{}.hermite_nodes);
  auto by_definition = [&](double z, double k) {
    bool flag = false;
    const double psi = model::GETPSI(ms, a.data(), z, k, flag);
    const double y = std::exp(z) * std::pow(k, ms.alpha), keep = (1.0 - ms.delta) * k;
    double c = std::pow(psi, -1.0 / ms.eta), kp = y + keep - c;
    const bool binding = keep > kp;
    if (binding) c = y, kp = keep;
    double s = 0.0;
    for (std::size_t i = 0; i < rule.node.size(); ++i) {
      const double zp = ms.rho * z + ms.sigma * rule.node[i];
      const double psip = model::GETPSI(ms, a.data(), zp, kp, flag);
      const double yp = std::exp(zp) * std::pow(kp, ms.alpha);
      double cp = std::pow(psip, -1.0 / ms.eta), mu = 0.0;
      if (cp > yp) cp = yp, mu = std::pow(yp, -ms.eta) - psip;
      const double ret = 1.0 - ms.delta + ms.alpha * std::exp(zp) * std::pow(kp, ms.alpha - 1.0);
      s += rule.weight[i] * (std::pow(cp, -ms.eta) * ret - (1.0 - ms.delta) * mu);
    }
    const double ctilde = std::pow(ms.beta * s, -1.0 / ms.eta);
    if (!binding) return 1.0 - ctilde / c;
    return ctilde >= y ? 0.0 : 1.0 - ctilde / y;  // zero when the multiplier is not negative
  };
  EulerErrorEvaluator ev(ms, a.data());
  int binding_zero = 0, binding_violated = 0, slack = 0;
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      const double z = grid_point(ms.zmin, ms.zmax, i, 9), k = grid_point(ms.kmin, ms.kmax, j, 9);
      const EulerError e = ev.at(z, k);
      const double want = by_definition(z, k);
      EXPECT_NEAR(e.error, want, 1e-12 * std::max(1.0, std::fabs(want))) << "z " << z << " k " << k;
      if (!e.binding)
        ++slack;
      else if (e.error == 0.0)
        ++binding_zero;
      else
        ++binding_violated;
    }
  }
  EXPECT_GT(slack, 0);
  EXPECT_GT(binding_zero, 0);
  EXPECT_GT(binding_violated, 0);
}

TEST(EulerErrors, TallyLeavesExactZerosOutOfTheMeanAndCountsFailures) {
  auto error = [](double e, bool binding = false) {
    EulerError x;
    x.error = e;
    x.binding = binding;
    return x;
  };
  EulerErrorTally tally(0.05);
  EXPECT_TRUE(std::isnan(tally.stats().max_log10));
  EXPECT_TRUE(std::isnan(tally.stats().mean_log10));
  tally.add(error(0.0, true));
  EXPECT_DOUBLE_EQ(tally.stats().mean_log10, std::log10(kErrorFloor));  // only zeros: the floor
  EXPECT_DOUBLE_EQ(tally.stats().max_log10, std::log10(kErrorFloor));
  tally.add(error(-1e-3));
  tally.add(error(0.1));
  EulerErrorStats s = tally.stats();
  EXPECT_EQ(s.points, 3);
  EXPECT_EQ(s.zeros, 1);
  EXPECT_EQ(s.binding, 1);
  EXPECT_EQ(s.large, 1);
  EXPECT_DOUBLE_EQ(s.max_log10, -1.0);
  EXPECT_DOUBLE_EQ(s.mean_log10, -2.0);  // (-3 - 1) / 2: the zero is not counted

  EulerErrorTally later(0.05);
  later.add(error(kNaN));
  later.add(error(1e-5));
  EulerErrorTally merged = tally;
  merged.merge(later);
  s = merged.stats();
  EXPECT_EQ(s.points, 5);
  EXPECT_EQ(s.nonfinite, 1);
  EXPECT_EQ(s.max_log10, std::numeric_limits<double>::infinity());  // an error that cannot be evaluated
  EXPECT_DOUBLE_EQ(s.mean_log10, -3.0);                             // over the three finite non-zero errors
}

TEST(EulerErrors, EvaluatorChecksItsInputsAndEvaluatesWithoutAllocating) {
  const ModelState closed = testing::complete_model(1, testing::log_full_depreciation(false, 0.9));
  const std::vector<double> a = testing::closed_form_coefficients(closed);
  EXPECT_THROW(EulerErrorEvaluator(closed, a.data(), EulerErrorOptions{0}), std::invalid_argument);
  ModelState no_chain = closed;
  no_chain.mca = true;
  EXPECT_THROW(EulerErrorEvaluator(no_chain, a.data()), std::invalid_argument);

  for (const ModelState& ms : closed_form_models()) {
    const std::vector<double> c = testing::closed_form_coefficients(ms);
    EulerErrorEvaluator ev(ms, c.data());
    const long long before = testing::allocations.load();
    double sum = 0.0;
    for (int i = 0; i < 10; ++i) sum += ev.at(0.1 * i * ms.zmax, ms.kstar).error;
    EXPECT_EQ(testing::allocations.load() - before, 0) << describe(ms);
    EXPECT_TRUE(std::isfinite(sum));
  }
  // A policy that fails at the state has no error.
  std::vector<double> huge = a;
  huge[0] = 800.0;
  EulerErrorEvaluator ev(closed, huge.data());
  const EulerError e = ev.at(0.0, closed.kstar);
  EXPECT_TRUE(std::isnan(e.psi));
  EXPECT_TRUE(std::isnan(e.error));
}

TEST(EulerErrors, GridPointsSpanTheDomainWithExactEnds) {
  EXPECT_EQ(grid_point(-0.3, 0.7, 0, 11), -0.3);
  EXPECT_EQ(grid_point(-0.3, 0.7, 10, 11), 0.7);
  EXPECT_NEAR(grid_point(-0.3, 0.7, 5, 11), 0.2, 1e-15);
  EXPECT_EQ(grid_point(1.0, 3.0, 0, 1), 2.0);  // a single point: the middle
}

}  // namespace
}  // namespace torvale::diagnostics
