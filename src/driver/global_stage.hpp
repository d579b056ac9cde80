#pragma once
// The run's global solution: solved once, on the run's team, and used as
// the start (--start global), for the domain (--kdomain auto) and for the
// verdict on the projection's solution. For Tauchen's chain the chain's
// own global solution judges the solver's work and the AR(1) model's
// judges the chain.
#include <optional>
#include <span>

#include "diagnostics/euler_errors.hpp"
#include "global/solve_global.hpp"
#include "model/model_state.hpp"
#include "simulation/summary.hpp"
#include "toolbox/parallel.hpp"
#include "verify/verification.hpp"

namespace torvale::driver {

struct GlobalStage {
  global::GlobalResult judge;               // the settings' model (the chain's when mca)
  std::optional<global::GlobalResult> ar1;  // mca: the AR(1) model's
  bool solved() const { return judge.summary.solved(); }
};

// ms: the settings' model, its chain built. With ar1_too, for a chain also
// the AR(1) model's solution.
GlobalStage solve_global_stage(const model::ModelState& ms, const toolbox::Team& team, bool ar1_too);

// The share of the global economy's paths (the run's number and length of
// paths, at most 1000 of them) whose capital leaves [kmin, kmax] of ms.
double true_share_leaving(const model::ModelState& ms, const global::GlobalSolution& sol,
                          const toolbox::Team& team);

// The k domain of --kdomain auto, as multiples of the steady state: from
// the global economy's paths as long as the run's and starting where its
// start (k*), the bounds that a quarter of a percent of them cross each,
// widened by 10 %, so that the run's own paths stay inside.
struct ErgodicDomain {
  double lo = 0.0, hi = 0.0;
};
ErgodicDomain ergodic_domain(const model::ModelState& ms, const global::GlobalSolution& sol,
                             const toolbox::Team& team);

// The verdict on the accepted solution, with the comparison of domain exits
// when the run's paths left the k domain: more than the global economy's
// paths, clearly, fails the check too.
verify::Verification verify_solution(const model::ModelState& ms, const double* coef,
                                     const GlobalStage& global, std::span<const diagnostics::State> states,
                                     const simulation::SimulationSummary& sim, double tolerance,
                                     const toolbox::Team& team);

}  // namespace torvale::driver
