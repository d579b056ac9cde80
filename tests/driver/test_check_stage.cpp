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
  EXPECT_TRUE(c.passed);
  const std::vector<diagnostics::State> states = {
      {0.0, ms.kstar}, {0.05, 0.9 * ms.kstar}, {-0.1, 1.2 * ms.kstar}};
  check_simulation(ms, s, simulated(1000, 0), states, true, c);
  EXPECT_TRUE(c.passed);
  EXPECT_TRUE(c.failed.empty());
  EXPECT_EQ(c.message, "");
  EXPECT_EQ(c.simulated.points, 3);
  EXPECT_LT(c.simulated.max_log10, -4.0);
  EXPECT_EQ(c.equilibrium.grid.points, 10000);
}

TEST(CheckStage, ASpuriousRootFailsWithWhatFailedAndWhatToTry) {
  const model::ModelState ms = testing::collocation_search_model();
  const results::SolveOutcome s = solved(testing::kCollocationSearchSpuriousRoot);
  results::CheckOutcome c = check(ms, s);
  check_simulation(ms, s, simulated(1000, 0), {}, true, c);
  EXPECT_FALSE(c.passed);
  EXPECT_EQ(
      c.message,
      "check failed: the deterministic path from the steady state leaves the domain in period 21 (capital "
      "0.18 of its steady state); the solution is likely a spurious root, not the equilibrium: try another "
      "--seed, or --start perturbation");
  EXPECT_EQ(c.abandoned_paths, 0);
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
    ASSERT_TRUE(c.passed);
    check_simulation(ms, s, simulated(1000, k.abandoned), {}, k.from_search, c);
    EXPECT_FALSE(c.passed);
    EXPECT_EQ(c.abandoned_paths, k.abandoned);
    EXPECT_EQ(c.message, k.message);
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
  check_simulation(ms, right, simulated(1000, 0), states, false, r, true);
  EXPECT_TRUE(r.passed);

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
    ASSERT_TRUE(stored.passed) << k.psi_factor;
    results::CheckOutcome continued = stored;
    check_simulation(ms, s, simulated(1000, 0), states, false, stored, false);
    EXPECT_TRUE(stored.passed) << k.psi_factor;
    check_simulation(ms, s, simulated(1000, 0), states, false, continued, true);
    EXPECT_FALSE(continued.passed);
    EXPECT_EQ(continued.message, k.message);
  }
}

}  // namespace
}  // namespace torvale::driver
