// The simulation sizes its arrays once per call: the number of heap
// allocations of a call must not grow with the number of paths (from eight
// paths on, the group the model's arithmetic follows side by side).
#include <gtest/gtest.h>

#include <vector>

#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "simulation/simulate.hpp"
#include "support/allocation_counter.hpp"
#include "support/calibration.hpp"

namespace torvale::simulation {
namespace {

long long allocations_of_simulate(bool mca, int nofs) {
  model::ModelState ms = testing::quarterly_model(6, 6, mca);
  testing::set_window(ms, {nofs, 200, 20, 2});
  std::vector<double> par(static_cast<std::size_t>(ms.ncoef), 0.0);
  // Near the model's solution, so that consumption moves with the state and
  // the DM matrix is well conditioned (a warning would allocate its text).
  par[0] = testing::steady_state_log_psi(ms);
  par[1] = -1.0;                                      // T1(k~)
  par[static_cast<std::size_t>(ms.degree2)] = -0.05;  // T1(z~)
  SimPaths paths(ms);
  numlib::RandomStream rng(12345);
  numlib::ErrorState err;
  const long long before = testing::allocations.load();
  const SimulationSummary s = SIMULATE(ms, par.data(), rng, err, paths);
  const long long after = testing::allocations.load();
  EXPECT_EQ(s.valid_paths, nofs);
  return after - before;
}

TEST(SimulateAllocation, NothingIsAllocatedPerPath) {
  for (bool mca : {false, true}) {
    EXPECT_EQ(allocations_of_simulate(mca, 8), allocations_of_simulate(mca, 40)) << "mca " << mca;
  }
}

}  // namespace
}  // namespace torvale::simulation
