#include "model/residual.hpp"

#include <cmath>
#include <limits>

#include "model/basis.hpp"
#include "model/chebyshev_lanes.hpp"
#include "model/economy.hpp"
#include "model/innovation.hpp"
#include "model/node_tables.hpp"
#include "model/policy.hpp"
#include "toolbox/libm.hpp"

namespace torvale::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// g(z') in two parts. The first depends only on the state (zcur, kcur) of
// the expectation: the current policy, consumption and next capital k'. The
// second runs once per node z'. PHIZ and PHIEPS compute both parts on every
// call; PHI1 and PHI2 compute the first part once per expectation and give
// the same values and the same flag as calling PHIZ or PHIEPS at every node,
// since nothing the first part reads changes during an expectation.
struct Now {
  Economy econ;
  double psi = 0.0;   // psi(zcur, kcur); NaN when that evaluation failed
  bool flag = false;  // errflag as that evaluation left it
  // k', (1 - delta) k', k'^alpha, k'^(alpha - 1)
  double kp = 0.0, kp_kept = 0.0, kp_alpha = 0.0, kp_alpha1 = 0.0;
};

// The first part when the current policy psi (and the flag its evaluation
// left) is already known. When the constraint binds now, c serves only to
// find k' and is not replaced.
inline Now current_part_from(const ModelState& ms, const EvalState& es, double psi, bool flag) {
  Now now{Economy(ms)};
  now.psi = psi;
  now.flag = flag;
  if (std::isnan(now.psi)) return now;
  const Economy& econ = now.econ;
  const double k = es.kcur;
  const double c = econ.consumption(now.psi);
  now.kp = Economy::next_capital(econ.output_at(es.zcur, k), econ.kept(k), c).k;
  now.kp_kept = econ.kept(now.kp);
  now.kp_alpha = toolbox::libm::pow(now.kp, econ.alpha);
  now.kp_alpha1 = toolbox::libm::pow(now.kp, econ.alpha1);
  return now;
}

inline Now current_part(const ModelState& ms, EvalState& es) {
  const double psi = GETPSI(ms, es.psicoef.data(), es.zcur, es.kcur, es.errflag);
  return current_part_from(ms, es, psi, es.errflag);
}

// g at n nodes: marginal utility next period times the gross return on
// capital, less the undepreciated part of the multiplier of the
// irreversibility constraint, from next period's policy psip[i] at each node
// (NaN where it failed) and e^{z'} = ez[i]. The work runs stage by stage
// across the nodes, so that the library calls of one stage, independent of
// each other, overlap; each node's own operations keep the order of the
// model's equations. Where the constraint binds, all output is consumed and
// its marginal utility, formed once, serves both the multiplier and the
// return. flag[i] comes in as the flag the policy's evaluation left and is
// set where the multiplier is negative; w gives room for n nodes.
void node_values(const Now& now, int n, const double* psip, const double* ez, NodeWork& w, double* g,
                 unsigned char* flag) {
  const Economy& econ = now.econ;
  double* c = w.c.data();
  double* u = w.u.data();
  unsigned char* binds = w.binds.data();
  for (int i = 0; i < n; ++i) c[i] = econ.consumption(psip[i]);  // NaN where the policy failed
  for (int i = 0; i < n; ++i) {
    const double yp = Economy::output(ez[i], now.kp_alpha);
    binds[i] = Economy::next_capital(yp, now.kp_kept, c[i]).binds;
    c[i] = binds[i] ? yp : c[i];
  }
  for (int i = 0; i < n; ++i) u[i] = econ.marginal_utility(c[i]);
  // Selections rather than branches: the binding nodes follow no pattern. A
  // failed policy (NaN) never binds, so it keeps its own value and flag.
  for (int i = 0; i < n; ++i) {
    const double mup = binds[i] ? Economy::multiplier_from(u[i], psip[i]) : 0.0;
    const double value = expectation_term(u[i], econ.gross_return(ez[i], now.kp_alpha1), econ.keep, mup);
    const bool negative = mup < 0.0;  // a NaN multiplier passes and leaves the flag alone
    flag[i] = static_cast<unsigned char>(flag[i] | negative);
    g[i] = std::isnan(psip[i]) ? psip[i] : (negative ? kNaN : value);
  }
}

// One node z' evaluated on its own. next_policy is the policy at k'
// (PolicyAtK(ms, psicoef, now.kp)).
inline double node_part(EvalState& es, const Now& now, const PolicyAtK& next_policy, double zp) {
  if (std::isnan(now.psi)) {
    es.errflag = now.flag;
    return now.psi;
  }
  const double psip = next_policy(zp, es.errflag);
  const double ezp = toolbox::libm::exp(zp);
  unsigned char flag = es.errflag;
  double g = 0.0;
  node_values(now, 1, &psip, &ezp, es.nodes, &g, &flag);
  es.errflag = flag != 0;
  return g;
}

// A failed current state has no k'; any k serves its policy object, which is never called.
inline PolicyAtK next_policy(const ModelState& ms, const EvalState& es, const Now& now) {
  return PolicyAtK(ms, es.psicoef.data(), std::isnan(now.psi) ? 1.0 : now.kp);
}

inline double integrand(const ModelState& ms, EvalState& es, double zp) {
  const Now now = current_part(ms, es);
  return node_part(es, now, next_policy(ms, es, now), zp);
}

// Every node of the table t at once, into es.nodes.g and es.nodes.flag:
// next period's policy from its polynomial at each node (several nodes per
// vector, each node's sum in the order of the policy's own), then the rest
// of g. The tables serve only a current state that succeeded (a failed one
// has no k'). False when the policy keeps no table of k'.
bool tabulated_nodes(const ModelState& ms, EvalState& es, const Now& now, const PolicyAtK& policy,
                     const NodeTable& t) {
  const double* tk = policy.k_table();
  if (tk == nullptr) return false;
  NodeWork& w = es.nodes;
  const double* a = es.psicoef.data();
  double* p = w.exponent.data();
  basis_sum_points(basis_of(ms), a, t.tz, t.stride, tk, t.count, p);
  for (int i = 0; i < t.count; ++i) {
    bool flag = false;
    w.psi[static_cast<std::size_t>(i)] = policy_from_exponent(p[i], ms.beta, flag);
    w.flag[static_cast<std::size_t>(i)] = flag;
  }
  node_values(now, t.count, w.psi.data(), t.ez, w, w.g.data(), w.flag.data());
  return true;
}

// The Markov-chain expectation for the state (zcur, kcur) whose first part is now.
double markov_expectation(const ModelState& ms, EvalState& es, const Now& now) {
  const double* p = es.tables.markov_probabilities(ms, es.zcur);
  if (p == nullptr) {
    if (es.prob.size() < ms.zgrid.size()) es.prob.resize(ms.zgrid.size());
    ARMC1(ms, es.zcur, es.prob.data());
    p = es.prob.data();
  }
  const PolicyAtK policy = next_policy(ms, es, now);
  const NodeTable* t = std::isnan(now.psi) ? nullptr : es.tables.markov_grid(ms);
  double s = 0.0;
  if (t != nullptr && tabulated_nodes(ms, es, now, policy, *t)) {
    // Every grid point is evaluated; the sum and the flag stop at the first
    // NaN as if the points after it were not.
    const double* g = es.nodes.g.data();
    const unsigned char* flag = es.nodes.flag.data();
    for (int j = 0; j < ms.nz; ++j) {
      es.errflag = flag[j] != 0;
      if (std::isnan(g[j])) return g[j];
      s = s + g[j] * p[j];
    }
    return s * ms.beta;
  }
  for (int j = 0; j < ms.nz; ++j) {
    const double g = node_part(es, now, policy, ms.zgrid[static_cast<std::size_t>(j)]);
    if (std::isnan(g)) return g;  // the remaining grid points are not evaluated
    s = s + g * p[j];
  }
  return s * ms.beta;
}

// GC_INT1(PHIEPS, (zmin, zmax), 100) on the precomputed nodes: the same
// nodes, weights and densities, summed in the same order.
double quadrature_expectation(const ModelState& ms, EvalState& es, const Now& now) {
  constexpr int kCount = InnovationNodes::kCount;
  const InnovationNodes& q = es.innovation_nodes(ms);
  const PolicyAtK policy = next_policy(ms, es, now);
  const NodeTable* t = std::isnan(now.psi) ? nullptr : es.tables.quadrature(ms, q, es.zcur);
  double s = 0.0;
  if (t != nullptr && tabulated_nodes(ms, es, now, policy, *t)) {
    const double* g = es.nodes.g.data();
    for (int i = 0; i < kCount; ++i) {
      const double f = std::isnan(g[i]) ? g[i] : q.density[i] * g[i];
      s = s + f * q.weight[i];  // no test: a NaN node makes the integral NaN
    }
    es.errflag = es.nodes.flag[kCount - 1] != 0;  // as the last node's evaluation left it
  } else {
    const double zp0 = ms.rho * es.zcur;
    for (int i = 0; i < kCount; ++i) {
      const double g = node_part(es, now, policy, zp0 + q.eps[i]);
      const double f = std::isnan(g) ? g : q.density[i] * g;
      s = s + f * q.weight[i];
    }
  }
  double integral = (q.hi - q.lo) * q.pi * s / static_cast<double>(2 * kCount);
  if (q.renormalised) integral = integral / q.mass;
  if (std::isnan(integral)) return integral;
  return integral * ms.beta;
}

}  // namespace

Residual residual(const ModelState& ms, EvalState& es, double z, double k) {
  ++es.residuals;
  es.zcur = z;
  es.kcur = k;
  const double psi = GETPSI(ms, es.psicoef.data(), z, k, es.errflag);
  if (std::isnan(psi)) return {psi, es.errflag};
  // The expectation would evaluate psi(z, k) once more; it is this value,
  // with the flag it left.
  const Now now = current_part_from(ms, es, psi, es.errflag);
  const double phi = ms.mca ? markov_expectation(ms, es, now) : quadrature_expectation(ms, es, now);
  if (std::isnan(phi)) return {phi, es.errflag};
  return {psi - phi, es.errflag};
}

double RESID(const ModelState& ms, EvalState& es, double z, double k) { return residual(ms, es, z, k).value; }

double PHI1(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  return markov_expectation(ms, es, current_part(ms, es));
}

double PHI2(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  return quadrature_expectation(ms, es, current_part(ms, es));
}

double PHIZ(const ModelState& ms, EvalState& es, double zprime) { return integrand(ms, es, zprime); }

double PHIEPS(const ModelState& ms, EvalState& es, double eps) {
  const double g = integrand(ms, es, ms.rho * es.zcur + eps);
  if (std::isnan(g)) return g;
  return detail::innovation_density(eps, ms.sigma, es.pi) * g;
}

}  // namespace torvale::model
