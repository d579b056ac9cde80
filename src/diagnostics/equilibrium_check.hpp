#pragma once
// Whether a solution the solver accepted is the equilibrium: a spurious root
// of the collocation system fits the Euler equation at the nodes only, and
// its capital runs out of the domain.
//
// Three tests, each on data only:
// - the policy over an even grid of the domain: psi, consumption and next
//   capital finite and positive at every state;
// - the deterministic dynamics: from the steady state k* at z = 0 capital
//   stays inside the domain and settles at a stable fixed point near k*;
// - the Euler-equation errors over the grid, judged by their distribution
//   and not by their largest value: right solutions with a binding
//   constraint can miss by an order of magnitude more at a few corner
//   states next to the kink than anywhere else, while a spurious root
//   misses widely across the domain.
#include <optional>
#include <vector>

#include "diagnostics/check_reasons.hpp"
#include "diagnostics/deterministic_path.hpp"
#include "diagnostics/euler_errors.hpp"
#include "model/model_state.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::diagnostics {

struct CheckOptions {
  EulerErrorOptions euler;          // the expectation of the errors
  Grid grid;                        // the states of the policy and error tests
  DeterministicPathOptions path;    // the deterministic dynamics
  double near_steady_state = 1.5;   // the fixed point lies within k*/this .. k* this
  double max_mean_log10 = -1.5;     // mean log10 error above this fails (typical error over 3 %)
  double large_error = 0.1;         // an error above this is large ...
  double max_large_share = 0.1;     // ... and more than this share of large errors fails
  double visited_error = 0.01;      // an error at a simulated state above this misses ...
  double max_visited_share = 0.01;  // ... and more than this share of simulated states missing fails
  // A continued run (--start) must also show typical errors below these, at
  // the simulated states and over the domain. Its stages pass their checks
  // whenever their basis fits the Euler equation roughly, yet the policy's
  // errors add up over the periods capital takes to return: in sweeps of
  // realistic calibrations consumption missed the global solution by 10 to
  // 35 times the typical Euler error at the simulated states, so a typical
  // error above 10^-3.5 leaves consumption in doubt at the percent level,
  // which a run without the stored coefficients of a known solution cannot
  // tell from a right one. (Bases that cannot follow the kink of the
  // investment constraint inside the domain end so.) Over the whole domain
  // the errors must typically stay below 10^-2.5: those sweeps'
  // Markov-chain runs whose economy spent its time beyond kmax fitted the
  // domain that badly and missed consumption by over a percent while their
  // simulated states inside it looked fine.
  double continued_max_simulated_mean_log10 = -3.5;
  double continued_max_grid_mean_log10 = -2.5;
};

struct CheckSummary {
  std::vector<Reason> reasons;  // what failed, one entry per failed test
  bool passed() const { return reasons.empty(); }

  long long policy_failures = 0;  // grid states where psi, c or k' is not finite and positive
  EulerErrorStats grid;           // Euler errors over the grid
  DeterministicPath path;         // the deterministic dynamics from k*
};

// The errors where the simulated economy goes. A right solution misses by
// more than a per cent at almost none of the states it visits, however
// binding the constraint (the large errors of such solutions lie at corner
// states of the grid it never reaches); a root that fits the grid
// passably but not the equilibrium, such as a local minimum of the
// least-squares fit or a complete basis whose nodes leave a band of low z
// unfitted, misses at several per cent of them. missed: the simulated
// states whose |error| exceeds opt.visited_error, of points. Returns what
// failed, or nothing when it passes.
std::optional<Reason> judge_visited_errors(long long missed, long long points, const CheckOptions& opt = {});

// A continued run's errors judged by their typical size: at the simulated
// states (`simulated`, none when it has no points) and over the grid.
std::vector<Reason> judge_continued_errors(const EulerErrorStats& simulated, const EulerErrorStats& grid,
                                           const CheckOptions& opt = {});

// coef: ms.ncoef coefficients in the layout of the basis ms.complete picks.
// Allocates only at the start (the evaluators and the grid's errors) and for
// the reasons.
CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const CheckOptions& opt = {});
// The same with the grid spread over a team: the same summary on any number of threads.
CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const toolbox::Team& team,
                               const CheckOptions& opt = {});

}  // namespace torvale::diagnostics
