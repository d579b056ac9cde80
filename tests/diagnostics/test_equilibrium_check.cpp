#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/collocation_search_roots.hpp"
#include "diagnostics/deterministic_path.hpp"
#include "diagnostics/equilibrium_check.hpp"
#include "support/calibration.hpp"

namespace torvale::diagnostics {
namespace {

using model::ModelState;

ModelState closed_form_model() {
  return testing::complete_model(1, testing::log_full_depreciation(false, 0.9));
}

bool mentions(const CheckSummary& s, const std::string& text) {
  for (const std::string& f : texts(s.reasons))
    if (f.find(text) != std::string::npos) return true;
  return false;
}

std::string all_failures(const CheckSummary& s) {
  std::string out;
  for (const std::string& f : texts(s.reasons)) out += f + "; ";
  return out;
}

TEST(EquilibriumCheck, PassesTheEquilibriumOfTheCollocationSearchExample) {
  const ModelState ms = testing::collocation_search_model();
  const CheckSummary s = check_equilibrium(ms, testing::kCollocationSearchEquilibrium.data());
  EXPECT_TRUE(s.passed()) << all_failures(s);
  EXPECT_EQ(s.policy_failures, 0);
  EXPECT_EQ(s.grid.points, 10000);
  EXPECT_NEAR(s.grid.max_log10, -3.58, 0.01);  // the corner at zmax, kmin
  EXPECT_LT(s.grid.mean_log10, -5.0);
  EXPECT_EQ(s.path.left_at, 0);
  EXPECT_NEAR(s.path.fixed_point / ms.kstar, 1.0016, 1e-4);
  EXPECT_LT(std::fabs(s.path.slope), 1.0);
}

// The same double, or both NaN.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Any number of threads, the same check: the grid's errors are evaluated over
// the team and tallied in grid order, to the bit, for the equilibrium and for
// the spurious root, which binds over a third of the domain. The errors at
// given states are those of one evaluator, state by state.
TEST(EquilibriumCheck, IsTheSameOnAnyNumberOfThreads) {
  const ModelState ms = testing::collocation_search_model();
  for (const auto* coef :
       {testing::kCollocationSearchEquilibrium.data(), testing::kCollocationSearchSpuriousRoot.data()}) {
    const CheckSummary serial = check_equilibrium(ms, coef);
    std::vector<State> states;
    for (int i = 0; i < 500; ++i)
      states.push_back({ms.zmin + (ms.zmax - ms.zmin) * ((i * 37) % 500) / 499.0,
                        ms.kmin + (ms.kmax - ms.kmin) * ((i * 91) % 500) / 499.0});
    EulerErrorEvaluator one(ms, coef);
    for (int threads : {2, 7}) {
      SCOPED_TRACE(threads);
      const toolbox::Team team(threads, toolbox::Team::Load::ignored);
      const CheckSummary s = check_equilibrium(ms, coef, team);
      EXPECT_EQ(texts(s.reasons), texts(serial.reasons));
      EXPECT_EQ(s.policy_failures, serial.policy_failures);
      EXPECT_EQ(s.grid.points, serial.grid.points);
      EXPECT_EQ(s.grid.binding, serial.grid.binding);
      EXPECT_EQ(s.grid.zeros, serial.grid.zeros);
      EXPECT_EQ(s.grid.large, serial.grid.large);
      EXPECT_EQ(s.grid.max_log10, serial.grid.max_log10);
      EXPECT_EQ(s.grid.mean_log10, serial.grid.mean_log10);
      EXPECT_EQ(s.path.left_at, serial.path.left_at);
      EXPECT_TRUE(same(s.path.fixed_point, serial.path.fixed_point));

      EulerErrorTeam spread(ms, coef, team);
      const std::vector<EulerError>& e = spread.at(states);
      ASSERT_EQ(e.size(), states.size());
      for (std::size_t i = 0; i < states.size(); ++i) {
        const EulerError x = one.at(states[i].z, states[i].k);
        EXPECT_TRUE(same(x.error, e[i].error)) << i;
        EXPECT_EQ(x.binding, e[i].binding) << i;
      }
    }
  }
}

// The root fits the system at its six nodes; off them it has errors of
// order 1, and without shocks capital runs down out of the domain.
TEST(EquilibriumCheck, FailsTheSpuriousRootOfTheCollocationSearchExample) {
  const ModelState ms = testing::collocation_search_model();
  const CheckSummary s = check_equilibrium(ms, testing::kCollocationSearchSpuriousRoot.data());
  EXPECT_FALSE(s.passed());
  ASSERT_EQ(s.reasons.size(), 1u) << all_failures(s);
  EXPECT_EQ(s.reasons[0].failure, Failure::path_leaves_domain);
  EXPECT_EQ(s.reasons[0].count, 21);
  EXPECT_EQ(
      text(s.reasons[0]),
      "the deterministic path from the steady state leaves the domain in period 21 (capital 0.18 of its "
      "steady state)");
  EXPECT_GT(s.grid.max_log10, -1.0);
  EXPECT_GT(s.grid.binding, 3000);  // zero investment over a third of the domain
}

TEST(EquilibriumCheck, PassesTheClosedFormWithRoundingLevelErrors) {
  for (bool complete : {true, false}) {
    const testing::Calibration c = testing::log_full_depreciation(false, 0.9);
    const ModelState ms = complete ? testing::complete_model(1, c) : testing::tensor_model(2, 2, c);
    const std::vector<double> a = testing::closed_form_coefficients(ms);
    const CheckSummary s = check_equilibrium(ms, a.data());
    EXPECT_TRUE(s.passed()) << all_failures(s);
    EXPECT_LT(s.grid.max_log10, -14.0);
    // Full depreciation: k' = alpha beta e^z k^alpha, whose fixed point at
    // z = 0 is k* itself, with slope alpha.
    EXPECT_NEAR(s.path.fixed_point, ms.kstar, 1e-12 * ms.kstar);
    EXPECT_NEAR(s.path.slope, ms.alpha, 1e-6);
  }
}

// Shifting the closed form's constant by e scales consumption by e^-e:
// k' = s e^z k^alpha with s = 1 - (1 - alpha beta) e^-e, fixed point
// s^(1/(1-alpha)) at z = 0. A tilt in z leaves z = 0 alone and spoils the
// errors off it.
TEST(EquilibriumCheck, NamesEachFailedTest) {
  const ModelState ms = closed_form_model();
  const double ab = ms.alpha * ms.beta;
  auto shift_for = [&](double ratio) {  // the constant shift whose fixed point is ratio k*
    const double s = ab * std::pow(ratio, 1.0 - ms.alpha);
    return -std::log((1.0 - s) / (1.0 - ab));
  };
  struct Case {
    const char* what;
    double e0, e1;
    const char* failure;  // null: passes
  };
  const Case cases[] = {
      {"fixed point at 1.8 k*", shift_for(1.8), 0.0, "settles at 1.80 of the steady state, far from it"},
      {"fixed point below kmin", shift_for(0.15), 0.0, "leaves the domain in period"},
      {"tilted in z", 0.0, 0.3, "errors off the nodes are large across the domain (mean log10"},
      {"tilted in z", 0.0, 0.3, "errors off the nodes exceed 10.0 % at"},
      {"policy overflows", 800.0, 0.0, "the policy is not finite and positive at 10000 of 10000 grid states"},
      {"policy overflows", 800.0, 0.0, "cannot be followed: the policy fails in period 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> a = testing::closed_form_coefficients(ms);
    a[0] += c.e0;
    a[1] += c.e1;
    const CheckSummary s = check_equilibrium(ms, a.data());
    EXPECT_FALSE(s.passed());
    EXPECT_TRUE(mentions(s, c.failure)) << all_failures(s);
  }
  std::vector<double> a = testing::closed_form_coefficients(ms);
  a[0] += shift_for(1.3);
  const DeterministicPath p = deterministic_path(EulerErrorEvaluator(ms, a.data()));
  EXPECT_EQ(p.left_at, 0);
  EXPECT_NEAR(p.fixed_point, 1.3 * ms.kstar, 1e-9 * ms.kstar);
}

}  // namespace
}  // namespace torvale::diagnostics
