#pragma once
// Euler-equation errors of a solved policy off the collocation nodes.
//
// At a state (z, k) the policy gives psi, consumption c = psi^(-1/eta) and
// next capital k' (with c = output and k' = (1 - delta) k where investment
// would be negative). The Euler equation then asks for consumption
// c~ = E^(-1/eta), where E = beta E[u'(c') R' - (1 - delta) mu' | z] is taken
// with next period's consumption and multiplier from the same policy at
// (z', k'). The unit-free error is 1 - c~/c. Where the constraint binds the
// equation is the complementarity condition u'(y) = E + mu with mu >= 0:
// the error is zero when the multiplier u'(y) - E is not negative and
// otherwise 1 - c~/y, the share of output the household would rather invest.
//
// The expectation is independent of the solver's own rule: a Gauss-Hermite
// rule of the untruncated normal innovation, or, in Markov-chain runs, the
// chain's transition from the current z onto its grid (the model's own
// expectation there).
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "diagnostics/normal_rule.hpp"
#include "model/basis.hpp"
#include "model/economy.hpp"
#include "model/model_state.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::diagnostics {

struct EulerErrorOptions {
  // Gauss-Hermite nodes of the innovation (not used in Markov-chain runs).
  // 16 nodes integrate polynomials of degree 31 in the innovation exactly
  // and reach +-6.6 sigma; many more nodes would reach so far into the tails
  // that they measure the exponential of the polynomial extrapolated far
  // outside the domain, not the solution.
  int hermite_nodes = 16;
};

// An even grid of the domain: z points on [zmin, zmax] and k points on
// [kmin, kmax] (levels of k), the ends included.
struct Grid {
  int z = 100;
  int k = 100;
};

// Floor of |error| in log10 units: an error that is exactly zero counts as
// machine epsilon, about 10^-15.65, in the largest error.
inline constexpr double kErrorFloor = std::numeric_limits<double>::epsilon();

// The policy and its Euler error at one state.
struct EulerError {
  double error = std::numeric_limits<double>::quiet_NaN();  // NaN when it cannot be evaluated
  double psi = std::numeric_limits<double>::quiet_NaN();    // the policy; NaN when it fails
  double consumption = std::numeric_limits<double>::quiet_NaN();
  double next_capital = std::numeric_limits<double>::quiet_NaN();
  bool binding = false;  // investment is zero at this state
};

// log10 |error| over a set of states.
//
// Exact zeros are left out of the mean: they are mostly states at which the
// constraint binds with a non-negative multiplier, where there is no
// equation to miss, and counting them at any floor would let a policy that
// invests nothing over much of the domain look accurate. When every error is
// zero the mean is log10 kErrorFloor.
struct EulerErrorStats {
  long long points = 0;     // states evaluated
  long long nonfinite = 0;  // states whose error could not be evaluated
  long long zeros = 0;      // states whose error is exactly zero
  long long binding = 0;    // states at which the constraint binds
  long long large = 0;      // states with |error| above the tally's threshold
  // Largest log10 max(|e|, kErrorFloor); +inf when any error is non-finite,
  // NaN when there is no state.
  double max_log10 = std::numeric_limits<double>::quiet_NaN();
  // Mean of log10 |e| over the finite non-zero errors, summed in the order
  // the states were given; NaN when no error is finite.
  double mean_log10 = std::numeric_limits<double>::quiet_NaN();
};

// Accumulates EulerErrorStats state by state, in a fixed order.
class EulerErrorTally {
 public:
  // large_error: the threshold of EulerErrorStats::large.
  explicit EulerErrorTally(double large_error = 0.1) : large_error_(large_error) {}
  void add(const EulerError& e);
  // Another tally's states after this one's (for blocks evaluated apart and
  // merged in block order). Both must count with the same threshold.
  void merge(const EulerErrorTally& later);
  EulerErrorStats stats() const;

 private:
  double large_error_;
  long long points_ = 0, nonfinite_ = 0, zeros_ = 0, binding_ = 0, large_ = 0;
  double sum_ = 0.0;
  double max_ = -std::numeric_limits<double>::infinity();
};

// A state of the economy.
struct State {
  double z = 0.0;
  double k = 0.0;
};

// The evaluation state of the errors for one policy: the quadrature rule,
// the tables derived from it and scratch space, all sized at construction,
// so that at() allocates nothing. ms and coef must outlive it and not
// change. Each caller (thread) uses its own evaluator.
class EulerErrorEvaluator {
 public:
  // coef: ms.ncoef coefficients in the layout of the basis ms.complete
  // picks. Throws std::invalid_argument for hermite_nodes < 1, and in
  // Markov-chain runs for a chain that ms does not hold (nz < 2, short grid).
  EulerErrorEvaluator(const model::ModelState& ms, const double* coef, const EulerErrorOptions& opt = {});

  EulerError at(double z, double k);

  // The policy alone: psi, consumption and next capital, without the error.
  EulerError policy(double z, double k) const;

  const model::ModelState& model() const { return *ms_; }

 private:
  // The polynomial of next period's policy along z at fixed k', its
  // coefficients b (one per power of z) already summed over ln k.
  void collapse(double log_kprime);
  double next_exponent(double ztilde) const;

  const model::ModelState* ms_;
  const double* coef_;
  model::Economy econ_;
  model::Basis basis_;
  int zpowers_ = 0;  // powers of z in the basis: degree1, or degree + 1
  int kpowers_ = 0;  // powers of ln k: degree2, or degree + 1
  // Nodes of the expectation: the Hermite nodes sigma x_i with their
  // weights (quadrature) or the chain's grid (Markov), with e^x and
  // e^(-eta x) of each.
  std::vector<double> node_, weight_, exp_node_, exp_neg_eta_node_;
  // Scratch: b, T_j(k~'), the chain's transition from the current z and
  // the policy's exponent at each node.
  std::vector<double> b_, tk_, prob_, exponent_;
};

// Point i (0-based) of the even grid of n points on [lo, hi]; the ends are exact.
double grid_point(double lo, double hi, int i, int n);

// Calls f(z, k) at every state of the grid of ms's domain, z outer and k inner.
template <class F>
void for_each_grid_state(const model::ModelState& ms, const Grid& grid, F&& f) {
  for (int i = 0; i < grid.z; ++i) {
    const double z = grid_point(ms.zmin, ms.zmax, i, grid.z);
    for (int j = 0; j < grid.k; ++j) f(z, grid_point(ms.kmin, ms.kmax, j, grid.k));
  }
}

// The errors on the grid, z outer and k inner, into tally.
void grid_euler_errors(EulerErrorEvaluator& ev, const Grid& grid, EulerErrorTally& tally);
// The errors at the given states, in their order, into tally.
void state_euler_errors(EulerErrorEvaluator& ev, std::span<const State> states, EulerErrorTally& tally);

// The errors at many states spread over a team: an evaluator per thread,
// each state's error into its own slot, so that the errors, and what is
// tallied from them in state order, are the same on any number of threads.
// ms, coef and team must outlive it.
class EulerErrorTeam {
 public:
  EulerErrorTeam(const model::ModelState& ms, const double* coef, const toolbox::Team& team,
                 const EulerErrorOptions& opt = {});

  // The errors on the grid, z outer and k inner (state z_i k_j at i grid.k + j).
  const std::vector<EulerError>& grid(const Grid& grid);
  // The errors at the given states, in their order.
  const std::vector<EulerError>& at(std::span<const State> states);

  // The first thread's evaluator, for work that stays serial.
  EulerErrorEvaluator& serial() { return *evaluators_.front(); }

 private:
  const toolbox::Team* team_;
  std::vector<std::unique_ptr<EulerErrorEvaluator>> evaluators_;  // thread t's, made on thread t
  std::vector<EulerError> errors_;
};

// The same as grid_euler_errors and state_euler_errors, spread over the team.
void grid_euler_errors(EulerErrorTeam& ev, const Grid& grid, EulerErrorTally& tally);
void state_euler_errors(EulerErrorTeam& ev, std::span<const State> states, EulerErrorTally& tally);

}  // namespace torvale::diagnostics
