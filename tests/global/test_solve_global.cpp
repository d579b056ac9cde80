#include "global/solve_global.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "diagnostics/normal_rule.hpp"
#include "support/calibration.hpp"

namespace torvale::global {
namespace {

using testing::Calibration;

model::ModelState model_of(const Calibration& c) { return testing::tensor_model(8, 8, c); }

// Log utility and full depreciation: k' = alpha beta e^z k^alpha and
// c = (1 - alpha beta) e^z k^alpha whatever the shock process, so both the
// AR(1) and the chain's solutions must be exact to rounding.
TEST(SolveGlobal, ClosedFormModelIsSolvedExactly) {
  for (const bool mca : {false, true}) {
    Calibration c;
    c.alpha = 0.3, c.beta = 0.95, c.eta = 1.0, c.delta = 1.0, c.rho = 0.9, c.sigma = 0.05, c.mca = mca;
    const model::ModelState ms = model_of(c);
    const GlobalResult r = solve_global(ms, {}, toolbox::Team(1));
    ASSERT_TRUE(r.summary.solved()) << r.summary.message;
    for (const CentralState& s : central_states(ms, 7)) {
      const double y = std::exp(s.z) * std::pow(s.k, c.alpha);
      const Choice ch = r.solution->at(s.z, s.k);
      EXPECT_NEAR(ch.c / ((1.0 - c.alpha * c.beta) * y), 1.0, 1e-10) << "mca " << mca;
      EXPECT_NEAR(ch.kp / (c.alpha * c.beta * y), 1.0, 1e-10);
      EXPECT_FALSE(ch.binds);
    }
  }
}

// At a risk aversion of 50 marginal utility falls by orders of magnitude
// from one z node to the next, where the cubic's expectation of it can come
// out negative; the solution must still be found, with consumption at the
// steady state where investment is free.
TEST(SolveGlobal, ExtremeRiskAversionIsSolved) {
  Calibration c;
  c.alpha = 0.4, c.beta = 0.9896, c.eta = 50.0, c.delta = 0.0196, c.rho = 0.95, c.sigma = 0.035;
  const model::ModelState ms = testing::complete_model(6, c);
  const GlobalResult r = solve_global(ms, {}, toolbox::Team(2));
  ASSERT_TRUE(r.summary.solved()) << r.summary.message;
  const Choice ch = r.solution->at(0.0, ms.kstar);
  EXPECT_TRUE(std::isfinite(ch.c) && ch.c > 0.0);
  EXPECT_FALSE(ch.binds);
}

// The calibration whose constraint binds in a wide part of the ergodic set.
Calibration binding_heavy() {
  Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.10;
  return c;
}

// The Euler equation with complementarity, checked at states off the grid
// by a 16-node Gauss-Hermite expectation of next period's marginal value
// of capital computed here from the solution's own choices; where the
// constraint binds, the multiplier must be positive and capital held.
TEST(SolveGlobal, BindingHeavySolutionSatisfiesTheEulerEquationOffTheGrid) {
  const model::ModelState ms = model_of(binding_heavy());
  const GlobalResult r = solve_global(ms, {}, toolbox::Team(2));
  ASSERT_TRUE(r.summary.solved()) << r.summary.message;
  EXPECT_TRUE(r.summary.refined);
  EXPECT_GT(r.summary.ergodic.binding_share, 0.02);
  const GlobalSolution& sol = *r.solution;
  const model::Economy econ(ms);
  const diagnostics::NormalRule gh = diagnostics::gauss_hermite_normal(16);
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  double worst = 0.0;
  int binding = 0;
  for (double zs = -2.3; zs <= 2.3; zs += 0.37)
    for (double kf = 0.55; kf <= 2.5; kf *= 1.13) {
      const double z = zs * sd_z, k = kf * ms.kstar;
      const Choice ch = sol.at(z, k);
      if (ch.binds) {
        ++binding;
        EXPECT_GT(ch.mu, 0.0);
        EXPECT_DOUBLE_EQ(ch.kp, (1.0 - ms.delta) * k);
      } else {
        EXPECT_GT(ch.kp, (1.0 - ms.delta) * k);
      }
      double e = 0.0;
      for (std::size_t q = 0; q < gh.node.size(); ++q) {
        const double zp = ms.rho * z + ms.sigma * gh.node[q];
        const Choice next = sol.at(zp, ch.kp);
        const double u = std::pow(next.c, -ms.eta);
        e +=
            gh.weight[q] * (u * (1.0 - ms.delta + ms.alpha * std::exp(zp) * std::pow(ch.kp, ms.alpha - 1.0)) -
                            (1.0 - ms.delta) * next.mu);
      }
      // psi = u'(c) - mu must equal beta E[...]: in consumption units.
      worst = std::max(worst, std::fabs(std::pow(ms.beta * e / ch.psi, -1.0 / ms.eta) - 1.0));
    }
  EXPECT_GT(binding, 10);
  // The 16-node rule itself misses the kinked integrand by some 1e-5.
  EXPECT_LT(worst, 1e-4);
}

// A finer grid moves consumption at the central states by less than the
// accuracy the solver claims: 1e-5 next to the kink.
TEST(SolveGlobal, BindingHeavySolutionIsConvergedInTheGrid) {
  const model::ModelState ms = model_of(binding_heavy());
  const GlobalResult coarse = solve_global(ms, {}, toolbox::Team(4));
  ASSERT_TRUE(coarse.summary.solved());
  GlobalOptions fine;
  fine.z_points = 80;
  fine.k_points = 160;
  fine.k_lo = coarse.summary.k_lo / ms.kstar;
  fine.k_hi = coarse.summary.k_hi / ms.kstar;
  const GlobalResult r = solve_global(ms, fine, toolbox::Team(4));
  ASSERT_TRUE(r.summary.solved());
  for (const CentralState& s : central_states(ms, 5))
    EXPECT_NEAR(coarse.solution->at(s.z, s.k).c / r.solution->at(s.z, s.k).c, 1.0, 2e-5) << s.z << " " << s.k;
}

TEST(SolveGlobal, SameBitsOnAnyNumberOfThreads) {
  Calibration c = binding_heavy();
  c.mca = false;
  const model::ModelState ms = model_of(c);
  const GlobalResult one = solve_global(ms, {}, toolbox::Team(1));
  for (const int threads : {2, 3, 7}) {
    const GlobalResult r = solve_global(ms, {}, toolbox::Team(threads, toolbox::Team::Load::ignored));
    ASSERT_EQ(r.solution->lnpsi(), one.solution->lnpsi()) << threads << " threads";
    EXPECT_EQ(r.summary.ergodic.k_lo, one.summary.ergodic.k_lo);
    EXPECT_EQ(r.summary.ergodic.binding_share, one.summary.ergodic.binding_share);
  }
}

// The capital range grows until the economy's own paths stay inside it.
TEST(SolveGlobal, GridCoversTheErgodicSet) {
  Calibration c;
  c.alpha = 0.33, c.beta = 0.98, c.eta = 1.0, c.delta = 0.05, c.rho = 0.9, c.sigma = 0.10;
  const model::ModelState ms = model_of(c);
  const GlobalResult r = solve_global(ms, {}, toolbox::Team(2));
  ASSERT_TRUE(r.summary.solved());
  const ErgodicSet& e = r.summary.ergodic;
  EXPECT_LT(r.summary.k_lo, e.k_min);
  EXPECT_GT(r.summary.k_hi, e.k_max);
  // This economy leaves the default domain [0.2, 2] k* on many of its paths.
  EXPECT_GT(e.k_max, 2.0 * ms.kstar);
  EXPECT_GT(e.share_leaving(ms.kmin, ms.kmax), 0.3);
}

TEST(GlobalOptions, ValidateNamesWhatIsWrong) {
  GlobalOptions o;
  EXPECT_EQ(o.validate(), "");
  o.z_points = 2;
  EXPECT_NE(o.validate().find("z_points"), std::string::npos);
  o = {};
  o.iteration.tolerance = -1;
  EXPECT_NE(o.validate().find("tolerance"), std::string::npos);
  o = {};
  o.k_lo = 2, o.k_hi = 1;
  EXPECT_NE(o.validate().find("k_lo"), std::string::npos);
}

}  // namespace
}  // namespace torvale::global
