// The check stage of the run: the equilibrium check of a solution the solver
// accepted, the Euler errors at the simulated states, the paths the
// simulation lost, and the line for standard error.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/collocation_search_roots.hpp"
#include "driver/pipeline.hpp"

namespace torvale::driver {
namespace {

results::SolveOutcome solved(const std::vector<double>& coefficients) {
  return results::SolveOutcome{solvers::NewtonSummary{}, coefficients};
}

simulation::SimulationSummary simulated(int paths, int abandoned) {
  simulation::SimulationSummary s;
  s.paths = paths;
  s.abandoned = abandoned;
  s.valid_paths = paths - abandoned;
  return s;
}

TEST(CheckStage, TheEquilibriumPassesWithItsEulerErrorsAtTheSimulatedStates) {
  const model::ModelState ms = testing::collocation_search_model();
  const results::SolveOutcome s = solved(testing::kCollocationSearchEquilibrium);
  results::CheckOutcome c = check(ms, s);
  EXPECT_TRUE(c.passed());
  const std::vector<diagnostics::State> states = {
      {0.0, ms.kstar}, {0.05, 0.9 * ms.kstar}, {-0.1, 1.2 * ms.kstar}};
  check_simulation(ms, s, simulated(1000, 0), states, diagnostics::Origin::search, c);
  EXPECT_TRUE(c.passed());
  EXPECT_TRUE(c.reasons.empty());
  EXPECT_EQ(c.message(), "");
  EXPECT_EQ(c.simulated.points, 3);
  EXPECT_LT(c.simulated.max_log10, -4.0);
  EXPECT_EQ(c.equilibrium.grid.points, 10000);
}

TEST(CheckStage, ASpuriousRootFailsWithWhatFailedAndWhatToTry) {
  const model::ModelState ms = testing::collocation_search_model();
  const results::SolveOutcome s = solved(testing::kCollocationSearchSpuriousRoot);
  results::CheckOutcome c = check(ms, s);
  check_simulation(ms, s, simulated(1000, 0), {}, diagnostics::Origin::search, c);
  EXPECT_FALSE(c.passed());
  EXPECT_EQ(
      c.message(),
      "check failed: the deterministic path from the steady state leaves the domain in period 21 (capital "
      "0.18 of its steady state); the solution is likely a spurious root, not the equilibrium: try another "
      "--seed, or --start perturbation");
  EXPECT_EQ(c.abandoned_paths, 0);
}

// A complete basis of degree 6 whose collocation nodes leave the lowest z
// unfitted: the grid's error distribution and the deterministic path pass,
// but below z = -2 standard deviations consumption misses by 5 to 45 %
// (sd(k) 12 % off against an independent time-iteration solution), where
// the simulated economy goes a few per cent of the time. The equilibrium of
// the collocation-search example at the same kind of states passes.
TEST(CheckStage, ASolutionThatMissesWhereTheEconomyGoesFails) {
  testing::Calibration c;
  c.alpha = 0.277;
  c.beta = 0.9756;
  c.eta = 1.466;
  c.delta = 0.0852;
  c.rho = 0.864;
  c.sigma = 0.0573;
  const std::vector<double> misses_low_z = {
      0.2065087611902013,      -0.4166230076891593,    0.11028373058422822,    -0.0655298879878712,
      0.02771773928679253,     -0.007254485081146236,  0.00030648416660443396, -0.7652931955190044,
      0.21410728846796542,     -0.10509009891817471,   0.06147246962705143,    -0.026252342285061306,
      0.0066583373373743015,   -0.026596195518989688,  0.0015715394938649228,  -0.0007988228591629198,
      0.0004301246711578378,   -6.70503611128935e-05,  -1.762172809816464e-05, -0.00028024241361132774,
      -5.334747299564559e-05,  8.569126842791526e-06,  3.152312315866096e-05,  2.7883981932118983e-05,
      -1.1758220797531673e-06, -6.229371904580918e-06, -8.766444212094829e-07, 2.606105492253508e-07};
  struct Case {
    model::ModelState ms;
    std::vector<double> coef;
    const char* message;  // empty: passes
  };
  const Case cases[] = {
      {testing::complete_model(6, c), misses_low_z,
       "check failed: the Euler-equation errors exceed 1.0 % at 10.0 % of the simulated states (limit 1.0 "
       "%); "
       "the basis does not follow the policy closely where the simulated economy goes: try a larger basis, "
       "other starting values, or --start perturbation"},
      {testing::collocation_search_model(), testing::kCollocationSearchEquilibrium, ""},
  };
  for (const Case& k : cases) {
    const model::ModelState& ms = k.ms;
    const results::SolveOutcome s = solved(k.coef);
    results::CheckOutcome out = check(ms, s);
    ASSERT_TRUE(out.passed()) << diagnostics::text(out.reasons.front());
    // States spread over +-2.5 unconditional standard deviations of z and
    // 0.7 .. 1.4 k*, where the simulated economies stay.
    const double sd = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
    std::vector<diagnostics::State> states;
    for (int i = 0; i < 25; ++i)
      for (int j = 0; j < 4; ++j)
        states.push_back({sd * (-2.5 + 5.0 * i / 24.0), ms.kstar * (0.7 + 0.7 * j / 3.0)});
    check_simulation(ms, s, simulated(1000, 0), states, diagnostics::Origin::coefficients, out);
    EXPECT_EQ(out.message(), k.message);
    EXPECT_EQ(out.passed(), std::string(k.message).empty());
    EXPECT_EQ(out.simulated.points, 100);
  }
}

// A run that lost paths fails whatever the equilibrium check found, and
// says how many of nofs were abandoned.
TEST(CheckStage, LostPathsFailTheRun) {
  model::ModelState ms = testing::collocation_search_model();
  ms.nofs = 1000;
  const results::SolveOutcome s = solved(testing::kCollocationSearchEquilibrium);
  struct Case {
    int abandoned;
    bool from_search;
    const char* message;
  };
  const Case cases[] = {
      {12, false,
       "check failed: the simulation abandoned 12 of 1000 paths at a policy value that is not a number; the "
       "policy "
       "cannot be evaluated where the simulated economy goes: try other starting coefficients, or --start "
       "perturbation"},
      {1000, true,
       "check failed: the simulation abandoned 1000 of 1000 paths at a policy value that is not a number, no "
       "path "
       "is valid; the policy cannot be evaluated where the simulated economy goes: try another --seed, or "
       "--start "
       "perturbation"},
  };
  for (const Case& k : cases) {
    results::CheckOutcome c = check(ms, s);
    ASSERT_TRUE(c.passed());
    check_simulation(ms, s, simulated(1000, k.abandoned), {},
                     k.from_search ? diagnostics::Origin::search : diagnostics::Origin::coefficients, c);
    EXPECT_FALSE(c.passed());
    EXPECT_EQ(c.abandoned_paths, k.abandoned);
    EXPECT_EQ(c.message(), k.message);
    EXPECT_EQ(c.simulated.points, 0);
  }
}

// A continued run (--start) must also fit the Euler equation closely where
// the simulated economy goes and across the domain: policies whose
// consumption is off by about 1 % and 5 % pass the equilibrium check and the
// check of a run from stored coefficients, and fail the check of a continued
// run, which says what failed.
TEST(CheckStage, AContinuedRunFailsWhenItsEulerErrorsAreTypicallyLarge) {
  const model::ModelState ms = testing::collocation_search_model();
  const std::vector<diagnostics::State> states = {
      {0.0, ms.kstar}, {0.05, 0.9 * ms.kstar}, {-0.1, 1.2 * ms.kstar}};
  const results::SolveOutcome right = solved(testing::kCollocationSearchEquilibrium);
  results::CheckOutcome r = check(ms, right);
  check_simulation(ms, right, simulated(1000, 0), states, diagnostics::Origin::continued, r);
  EXPECT_TRUE(r.passed());

  const std::string hint =
      "; the basis does not follow the policy closely where the simulated economy goes: try another basis, a "
      "wider domain (size, --kdomain), or --start from a nearby solution";
  struct Case {
    double psi_factor;  // consumption off by about (factor^(1/eta) - 1)
    std::string message;
  };
  const Case cases[] = {
      {1.02,
       "check failed: the Euler-equation errors at the simulated states are typically 10^-2.85, above "
       "10^-3.50, so consumption may be off by a percent or more" +
           hint},
      {1.10,
       "check failed: the Euler-equation errors at the simulated states are typically 10^-2.18, above "
       "10^-3.50, so consumption may be off by a percent or more; the Euler-equation errors over the domain "
       "are typically 10^-2.17, above 10^-2.50, so consumption may be off by a percent or more" +
           hint},
  };
  for (const Case& k : cases) {
    std::vector<double> off = testing::kCollocationSearchEquilibrium;
    off[0] += std::log(k.psi_factor);
    const results::SolveOutcome s = solved(off);
    results::CheckOutcome stored = check(ms, s);
    ASSERT_TRUE(stored.passed()) << k.psi_factor;
    results::CheckOutcome continued = stored;
    check_simulation(ms, s, simulated(1000, 0), states, diagnostics::Origin::coefficients, stored);
    EXPECT_TRUE(stored.passed()) << k.psi_factor;
    check_simulation(ms, s, simulated(1000, 0), states, diagnostics::Origin::continued, continued);
    EXPECT_FALSE(continued.passed());
    EXPECT_EQ(continued.message(), k.message);
  }
}

}  // namespace
}  // namespace torvale::driver
