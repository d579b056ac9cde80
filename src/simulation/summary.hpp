#pragma once
// What a simulation of the solved model found: paths, the DM test's tails,
// the paths that left the domain, and the averaged standard deviations.

namespace torvale::simulation {

struct SimulationSummary {
  int paths = 0;                // paths started
  int valid_paths = 0;          // paths completed, whose moments and DM statistic count
  int abandoned = 0;            // paths given up at a policy value that is not a number
  int lower_tail = 0;           // valid paths below the lower DM critical value
  int upper_tail = 0;           // valid paths above the upper DM critical value
  int z_below = 0;              // paths with z below zmin somewhere (shock counts of abandoned paths stay)
  int z_above = 0;              // paths with z above zmax somewhere
  int k_below = 0;              // completed paths with k below kmin somewhere
  int k_above = 0;              // completed paths with k above kmax somewhere
  double sd_consumption = 0.0;  // standard deviations over the evaluation window,
  double sd_capital = 0.0;      // averaged over the valid paths; NaN when
  double sd_shock = 0.0;        // no path is valid
};

}  // namespace torvale::simulation
