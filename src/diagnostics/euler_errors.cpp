/*
 * Measures how far a solved policy misses the Euler equation at given states. The evaluator
 * prepares its expectation nodes once; for each state it then takes today's policy, reduces next
 * period's policy to a polynomial in z, integrates over the nodes and compares the consumption
 * this implies with the policy's own. Each evaluation overwrites the evaluator's scratch, so the
 * team version keeps one evaluator per thread and stores results by state index. Tallies then fold
 * the errors into counts, a mean and a maximum of log10 size.
 */
#include "diagnostics/euler_errors.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "model/chain_transition.hpp"
#include "model/chebyshev_sums.hpp"
#include "model/economy.hpp"
#include "model/policy.hpp"
#include "toolbox/chebyshev.hpp"
#include "toolbox/libm.hpp"

namespace torvale::diagnostics {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
using model::kMaxExponent;

// Negative sizes become 0 instead of wrapping to a huge unsigned value.
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

}  // namespace

void EulerErrorTally::add(const EulerError& e) {
  ++points_;
  // Counted before the finiteness test, so binding includes states whose error could not be
  // evaluated.
  if (e.binding) ++binding_;
  if (!std::isfinite(e.error)) {
    ++nonfinite_;
    return;
  }
  const double a = std::fabs(e.error);
  if (a > large_error_) ++large_;
  // log10(0) is -infinity and would swamp the sum, so zeros are only counted.
  if (a == 0.0) {
    ++zeros_;
    return;
  }
  const double v = std::log10(a);
  sum_ = sum_ + v;
  if (v > max_) max_ = v;
}

// Adding partial sums can round differently from one running sum, so the last bits of the mean
// depend on where the blocks are cut. An empty tally changes nothing, as its max_ is -infinity.
void EulerErrorTally::merge(const EulerErrorTally& later) {
  points_ += later.points_;
  nonfinite_ += later.nonfinite_;
  zeros_ += later.zeros_;
  binding_ += later.binding_;
  large_ += later.large_;
  sum_ = sum_ + later.sum_;
  if (later.max_ > max_) max_ = later.max_;
}

EulerErrorStats EulerErrorTally::stats() const {
  EulerErrorStats s;
  s.points = points_;
  s.nonfinite = nonfinite_;
  s.zeros = zeros_;
  s.binding = binding_;
  s.large = large_;
  const double floor = std::log10(kErrorFloor);
  // The number of terms in sum_: 10 points with 1 non-finite and 3 zeros leave 6.
  const long long nonzero = points_ - nonfinite_ - zeros_;
  // max_ is still -infinity when every error is zero; the floor lifts it to about -15.65. The mean
  // of non-zero errors is not floored.
  if (points_ > 0) s.max_log10 = nonfinite_ > 0 ? kInf : std::max(max_, floor);
  if (nonzero > 0)
    s.mean_log10 = sum_ / static_cast<double>(nonzero);
  else if (zeros_ > 0)
    s.mean_log10 = floor;
  return s;
}

EulerErrorEvaluator::EulerErrorEvaluator(const model::ModelState& ms, const double* coef,
                                         const EulerErrorOptions& opt)
    : ms_(&ms), coef_(coef), econ_(ms), basis_(model::basis_of(ms)) {
  zpowers_ = basis_.z_polynomials();
  kpowers_ = basis_.k_polynomials();
  // T_0 and T_1 are always written.
  b_.assign(count(std::max(zpowers_, 2)), 0.0);
  tk_.assign(count(std::max(kpowers_, 2)), 0.0);

  if (ms.mca) {
    if (ms.nz < 2 || ms.zgrid.size() < count(ms.nz))
      throw std::invalid_argument("Euler errors: the run's Markov chain is not set up");
    // These nodes are values of z' itself, while the quadrature nodes below are innovations to be
    // added to rho z. That is why at() keeps its shift at 0 for a chain.
    node_.assign(ms.zgrid.begin(), ms.zgrid.begin() + ms.nz);
    prob_.assign(count(ms.nz), 0.0);  // the transition from each state's z
  } else {
    if (opt.hermite_nodes < 1) throw std::invalid_argument("Euler errors: at least one Gauss-Hermite node");
    const NormalRule rule = gauss_hermite_normal(opt.hermite_nodes);
    node_.resize(rule.node.size());
    for (std::size_t i = 0; i < node_.size(); ++i) node_[i] = ms.sigma * rule.node[i];
    weight_ = rule.weight;
  }
  exp_node_.resize(node_.size());
  exp_neg_eta_node_.resize(node_.size());
  exponent_.resize(node_.size());
  // Tabulated because e^(rho z + x) = e^(rho z) e^x: at() then needs one exponential per state for
  // each factor instead of one per node.
  for (std::size_t i = 0; i < node_.size(); ++i) {
    exp_node_[i] = toolbox::libm::exp(node_[i]);
    exp_neg_eta_node_[i] = toolbox::libm::exp(-ms.eta * node_[i]);
  }
}

EulerError EulerErrorEvaluator::policy(double z, double k) const {
  EulerError out;
  bool errflag = false;
  const double psi = model::GETPSI(*ms_, coef_, z, k, errflag);
  out.psi = psi;
  // Returns with consumption and next capital still NaN, which at() recognises by testing
  // next_capital.
  if (!(psi > 0.0) || !std::isfinite(psi)) return out;
  // The simulation's arithmetic, so that a path followed here is the one it would follow.
  const double c = econ_.consumption(psi);
  const double y = econ_.output_at(z, k);
  const model::NextCapital next = model::Economy::next_capital(y, econ_.kept(k), c);
  out.binding = next.binds;
  // When the constraint binds, consumption is output, while out.psi keeps the policy's own value
  // and no longer corresponds to it.
  out.consumption = next.binds ? y : c;
  out.next_capital = next.k;
  return out;
}

// Sums the coefficients over the k polynomials once per state, since k' is the same at every node.
// Must run before next_exponent, which reads b_.
void EulerErrorEvaluator::collapse(double log_kprime) {
  const model::ModelState& ms = *ms_;
  toolbox::cheb::fill(model::k_tilde(ms, log_kprime), kpowers_, tk_.data());
  model::collapse_k(basis_, coef_, tk_.data(), b_.data());
}

double EulerErrorEvaluator::next_exponent(double zt) const {
  const double* b = b_.data();
  double s = b[0];
  if (zpowers_ < 2) return s;
  // t1 and t2 hold the last two Chebyshev polynomials, starting from T_1 = zt and T_0 = 1. At zt =
  // 0.5 the terms run 1, 0.5, -0.5, -1.
  double t2 = 1.0, t1 = zt;
  s = s + b[1] * t1;
  for (int i = 2; i < zpowers_; ++i) {
    const double t = toolbox::cheb::next(zt, t1, t2);
    s = s + b[i] * t;
    t2 = t1;
    t1 = t;
  }
  return s;
}

EulerError EulerErrorEvaluator::at(double z, double k) {
  const model::ModelState& ms = *ms_;
  EulerError out = policy(z, k);
  const double kp = out.next_capital;
  if (!(kp > 0.0) || !std::isfinite(kp)) return out;  // no policy, or no capital to carry on with

  const double beta = ms.beta, eta = ms.eta, keep = econ_.keep;
  const double log_kp = std::log(kp);
  collapse(log_kp);
  const double kpa1 = toolbox::libm::exp((ms.alpha - 1.0) * log_kp);  // k'^(alpha - 1)
  const double u_kpa = toolbox::libm::exp(-ms.alpha * eta * log_kp);  // k'^(-alpha eta)
  double shift = 0.0, e_shift = 1.0, m_shift = 1.0;                   // rho z, e^(rho z), e^(-eta rho z)
  const double* w = weight_.data();
  if (ms.mca) {
    // The weights depend on today's z here, so they are refilled for every state; the quadrature
    // weights are fixed.
    model::ARMC1(ms, z, prob_.data());
    w = prob_.data();
  } else {
    shift = ms.rho * z;
    e_shift = toolbox::libm::exp(shift);
    m_shift = toolbox::libm::exp(-eta * shift);
  }

  // The exponents of next period's policy at every node first, then the
  // integrand; the nodes are independent, so their work overlaps.
  const double zlo = ms.chebbox[0], zhi = ms.chebbox[2];
  const std::size_t n = node_.size();
  double* p = exponent_.data();
  bool fails = false;
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = next_exponent(toolbox::cheb::map(shift + node_[i], zlo, zhi));
    // Failures are gathered in a flag and acted on after the loop, so every node is still
    // evaluated.
    fails = fails || p[i] > kMaxExponent;
  }
  if (fails) return out;  // the policy fails at a node: no error
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    bool failed = false;  // underflowed, as the policy fails
    const double psip = model::policy_from_exponent(p[i], beta, failed);
    fails = fails || failed;
    const double ret = econ_.gross_return(e_shift * exp_node_[i], kpa1);
    const double uy = m_shift * exp_neg_eta_node_[i] * u_kpa;  // u'(y') = (e^z' k'^alpha)^-eta
    // Zero investment next period where psi' < u'(y'): c' = y' and mu' = u'(y') - psi'.
    const double g = model::binds_by_marginal_utility(psip, uy)
                         ? model::expectation_term(uy, ret, keep, model::multiplier(uy, psip))
                         : model::slack_expectation_term(psip, ret);
    s = s + w[i] * g;
  }
  const double expectation = beta * s;
  if (fails || !std::isfinite(expectation)) return out;
  // The same inversion that turns psi into consumption in policy(), so both sides of the
  // comparison are in units of consumption.
  const double ctilde = econ_.consumption(expectation);
  if (out.binding) {
    const double y = out.consumption;
    // policy() stored output y as consumption here. With y = 1, an implied 1.2 cannot be afforded,
    // so the constraint rightly binds and the error is 0; an implied 0.9 gives 0.1.
    out.error = ctilde >= y ? 0.0 : 1.0 - ctilde / y;
  } else {
    // Signed: negative where the equation asks for more consumption than the policy gives, as
    // -0.05 for 1.05 against 1. The tally takes the absolute value.
    out.error = 1.0 - ctilde / out.consumption;
  }
  return out;
}

// A grid of one point sits at the midpoint. The last point returns hi itself, because the rounded
// formula could land just beside it.
double grid_point(double lo, double hi, int i, int n) {
  if (n < 2) return 0.5 * (lo + hi);
  if (i == n - 1) return hi;
  return lo + (hi - lo) * (static_cast<double>(i) / static_cast<double>(n - 1));
}

void grid_euler_errors(EulerErrorEvaluator& ev, const Grid& grid, EulerErrorTally& tally) {
  for_each_grid_state(ev.model(), grid, [&](double z, double k) { tally.add(ev.at(z, k)); });
}

void state_euler_errors(EulerErrorEvaluator& ev, std::span<const State> states, EulerErrorTally& tally) {
  for (const State& s : states) tally.add(ev.at(s.z, s.k));
}

}  // namespace torvale::diagnostics

namespace torvale::diagnostics {

EulerErrorTeam::EulerErrorTeam(const model::ModelState& ms, const double* coef, const toolbox::Team& team,
                               const EulerErrorOptions& opt)
    : team_(&team) {
  // Sized before the team starts, so the threads only fill separate slots and the vector never
  // moves under them.
  evaluators_.resize(static_cast<std::size_t>(team.size()));
  team.for_each(team.size(), [&](int t, int) {
    evaluators_[static_cast<std::size_t>(t)] = std::make_unique<EulerErrorEvaluator>(ms, coef, opt);
  });
}

// The returned reference is to errors_, which the next call of grid() or at() overwrites.
const std::vector<EulerError>& EulerErrorTeam::grid(const Grid& grid) {
  const model::ModelState& ms = evaluators_.front()->model();
  const int nk = std::max(grid.k, 0);
  const int n = std::max(grid.z, 0) * nk;
  errors_.resize(count(n));
  // s numbers the states with k running fastest: with 100 k points, s = 250 is z point 2 and k
  // point 50. An empty k grid makes n zero, so the division by nk is not reached.
  team_->for_each(n, [&](int s, int t) {
    // The points of for_each_grid_state, from the same arithmetic.
    const double z = grid_point(ms.zmin, ms.zmax, s / nk, grid.z);
    const double k = grid_point(ms.kmin, ms.kmax, s % nk, grid.k);
    errors_[static_cast<std::size_t>(s)] = evaluators_[static_cast<std::size_t>(t)]->at(z, k);
  });
  return errors_;
}

const std::vector<EulerError>& EulerErrorTeam::at(std::span<const State> states) {
  errors_.resize(states.size());
  team_->for_each(static_cast<int>(states.size()), [&](int s, int t) {
    const State& x = states[static_cast<std::size_t>(s)];
    errors_[static_cast<std::size_t>(s)] = evaluators_[static_cast<std::size_t>(t)]->at(x.z, x.k);
  });
  return errors_;
}

// The tally runs on the calling thread after all errors are in, so the sum adds them in the same
// order whatever the team's size.
void grid_euler_errors(EulerErrorTeam& ev, const Grid& grid, EulerErrorTally& tally) {
  for (const EulerError& e : ev.grid(grid)) tally.add(e);
}

void state_euler_errors(EulerErrorTeam& ev, std::span<const State> states, EulerErrorTally& tally) {
  for (const EulerError& e : ev.at(states)) tally.add(e);
}

}  // namespace torvale::diagnostics
