#pragma once
// The economy a global solution describes, simulated: paths from the
// steady state under its own policy, with the shock as the solution has it
// (the AR(1) process, or Tauchen's chain), and what capital does along them
// after a burn-in. Each path draws its own stretch of the random stream, so
// the figures do not depend on the number of threads.
#include <utility>
#include <vector>

#include "global/global_solution.hpp"
#include "numlib/random.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::global {

struct ErgodicRun {
  int paths = 64;
  int periods = 500;  // kept after the burn-in
  int burn_in = 100;
  // For the chain: its states and column-major transition matrix (empty for AR(1)).
  const std::vector<double>* ptrans = nullptr;
  double rho = 0.0, sigma = 0.0;  // AR(1)
  bool quantiles = true;          // keep every state for the quantiles (else only each path's extremes)
  // When given, every state (z, k) after the burn-in, path by path.
  std::vector<std::pair<double, double>>* states = nullptr;
};

struct ErgodicSet {
  double k_min = 0.0, k_max = 0.0;  // smallest and largest capital after the burn-in
  double k_lo = 0.0, k_hi = 0.0;    // its 0.05 % and 99.95 % quantiles (when kept)
  double binding_share = 0.0;       // share of the periods where the constraint binds
  long long states = 0;
  // Share of the paths whose capital leaves [lo, hi] in any period after the burn-in.
  double share_leaving(double lo, double hi) const;
  std::vector<double> path_k_min, path_k_max;  // per path
};

// rng: the stream the shocks come from; it is left where it was (paths draw
// from copies skipped ahead), so a caller's own stream is not consumed.
ErgodicSet simulate_ergodic(const GlobalSolution& sol, double kstart, const ErgodicRun& run,
                            const numlib::RandomStream& rng, const toolbox::Team& team);

}  // namespace torvale::global
