#pragma once
// The global solution of the settings' model, the checked entry: the grid
// of z (the AR(1) shock's nodes, or the chain's own states when the run
// uses Tauchen's chain, so that like is compared with like), the range of
// capital widened until the economy's own simulated paths stay well inside
// it, time iteration on a coarse grid and, where the constraint binds
// where the economy goes, again on a finer one (the difference of the two
// is the estimate of the coarse one's error).
#include <optional>
#include <string>

#include "global/ergodic.hpp"
#include "global/global_solution.hpp"
#include "global/time_iteration.hpp"
#include "model/model_state.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::global {

struct GlobalOptions {
  int z_points = 0;           // AR(1): nodes in z; 0 chooses
  int k_points = 0;           // nodes in ln k; 0 chooses from the width of the range
  double z_half_width = 0.0;  // AR(1): half-width of the z nodes in unconditional sd; 0: max(4.5, size + 1)
  // Capital the grid must cover, as multiples of the steady state, beyond
  // what the economy visits (0: only the run's domain [kmin, kmax]).
  double k_lo = 0.0, k_hi = 0.0;
  bool refine = true;  // the finer grid where the constraint binds
  TimeIterationOptions iteration;
  int ergodic_paths = 32, ergodic_periods = 400, ergodic_burn_in = 100;
  std::int32_t seed = 20270104;  // of the economy's own simulated paths
  // Empty when the options can be used, else the line that says which is
  // out of its range (the iteration's included).
  std::string validate() const;
};

struct GlobalSummary {
  Termination termination = Termination::no_convergence;
  int iterations = 0;  // of all solves
  int solves = 0;      // grids solved on (ranges widened, refinement)
  int z_points = 0, k_points = 0;
  double k_lo = 0.0, k_hi = 0.0;  // the grid's capital range
  bool refined = false;
  double error_estimate = 0.0;  // largest relative change of c at the central states by the refinement
  ErgodicSet ergodic;           // of the final solution
  double seconds = 0.0;
  std::string message;  // what went wrong, when it did
  bool solved() const { return termination == Termination::converged; }
};

struct GlobalResult {
  std::optional<GlobalSolution> solution;  // when solved
  GlobalSummary summary;
};

// ms: the settings' model (the chain built when mca). The observer sees
// the iterations of every solve and may stop them.
GlobalResult solve_global(const model::ModelState& ms, const GlobalOptions& options,
                          const toolbox::Team& team, TimeIterationObserver* observer = nullptr);

// What solve_global holds at its peak for ms, in bytes: its grids, the
// acceleration's history and the economy's simulated paths (an estimate
// on the grid it starts from).
double global_memory_bytes(const model::ModelState& ms, const GlobalOptions& options = {});

// The states of the central region: z at -2 .. 2 unconditional sd, k at
// 0.5 .. 1.5 k*, `per_side` of each, clipped to the run's domain.
struct CentralState {
  double z, k;
};
std::vector<CentralState> central_states(const model::ModelState& ms, int per_side);

}  // namespace torvale::global
