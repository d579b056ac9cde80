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
#include <string>
#include <vector>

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
};

struct CheckSummary {
  bool passed = false;
  // What failed, one entry per failed test, in words (no trailing period).
  std::vector<std::string> failed;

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
// failed in words, or an empty text when it passes.
std::string judge_visited_errors(long long missed, long long points, const CheckOptions& opt = {});

// coef: ms.ncoef coefficients in the layout of the basis ms.complete picks.
// Allocates only at the start (the evaluators and the grid's errors) and for
// the failure texts.
CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const CheckOptions& opt = {});
// The same with the grid spread over a team: the same summary on any number of threads.
CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const toolbox::Team& team,
                               const CheckOptions& opt = {});

}  // namespace torvale::diagnostics
