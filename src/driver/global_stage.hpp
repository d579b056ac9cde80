#pragma once
// The run's global solution: solved once, on the run's team, and used as
// the start (--start global), for the domain (--kdomain auto) and for the
// verdict on the projection's solution. For Tauchen's chain the chain's
// own global solution judges the solver's work and the AR(1) model's
// judges the chain.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/euler_errors.hpp"
#include "global/solve_global.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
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
// With off_kink (the set chosen to keep a kink out of the domain), a side is
// not widened where the constraint binds in the widening.
ErgodicDomain ergodic_domain(const model::ModelState& ms, const global::GlobalSolution& sol,
                             const toolbox::Team& team, bool off_kink = false);

// The verdict on the accepted solution, with the comparison of domain exits
// when the run's paths left the k domain: more than the global economy's
// paths, clearly, fails the check too.
verify::Verification verify_solution(const model::ModelState& ms, const double* coef,
                                     const GlobalStage& global, std::span<const diagnostics::State> states,
                                     const simulation::SimulationSummary& sim, double tolerance,
                                     const toolbox::Team& team);

// The global solution where a run needs it before its solve: for the start
// (--start global), for the domain (--kdomain auto, or a start from the
// perturbation or a stored solution that will be verified anyway); nothing
// otherwise. Recorded
// in outcome.global. The domain of ms becomes the global economy's ergodic
// set when asked, or, for either start, when the true economy leaves the
// default domain on more than 1 % of its paths or the constraint binds
// somewhere in it (not when a domain was given). notes: what it chose or
// could not do, for standard error (without "torvale: ").
struct GlobalFirst {
  bool start = false;  // --start global, or --accuracy
  // --start perturbation or FILE, verified: the domain chosen as for --start
  // global; the option as the notes name it.
  bool continued = false;
  const char* continued_from = "--start perturbation";
  bool kdomain_auto = false;   // --kdomain auto
  bool kdomain_given = false;  // --kdomain LO,HI
  bool ar1_too = true;         // a chain's AR(1) model solved too (for the verification)
};
std::optional<GlobalStage> global_first(model::ModelState& ms, const GlobalFirst& ask,
                                        const toolbox::Team& team, results::RunOutcome& outcome,
                                        std::vector<std::string>& notes);

// The verification of an accepted, simulated solution: the global solution
// solved now if the run has none yet (recorded in outcome.global), the
// solution compared with it (outcome.verification, its reasons added to
// the check); with slices, the differences along the report's slices too.
void verify_stage(const model::ModelState& ms, std::optional<GlobalStage>& global,
                  std::span<const diagnostics::State> states, double tolerance, bool slices,
                  const toolbox::Team& team, results::RunOutcome& outcome, std::vector<std::string>& notes);

}  // namespace torvale::driver
