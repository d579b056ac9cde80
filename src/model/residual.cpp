#include "model/residual.hpp"

#include <cmath>
#include <limits>

#include "model/economy.hpp"
#include "model/innovation.hpp"
#include "model/policy.hpp"
#include "toolbox/markov.hpp"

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
  double psi;                               // psi(zcur, kcur); NaN when that evaluation failed
  bool flag;                                // errflag as that evaluation left it
  double kp, kp_kept, kp_alpha, kp_alpha1;  // k', (1 - delta) k', k'^alpha, k'^(alpha - 1)
};

// The first part when the current policy psi (and the flag its evaluation
// left) is already known. When the constraint binds now, c serves only to
// find k' and is not replaced.
inline Now current_part_from(const Economy& econ, const EvalState& es, double psi, bool flag) {
  Now now{};
  now.psi = psi;
  now.flag = flag;
  if (std::isnan(now.psi)) return now;
  const double k = es.kcur;
  const double c = econ.consumption(now.psi);
  now.kp = Economy::next_capital(econ.output_at(es.zcur, k), econ.kept(k), c).k;
  now.kp_kept = econ.kept(now.kp);
  now.kp_alpha = std::pow(now.kp, econ.alpha);
  now.kp_alpha1 = std::pow(now.kp, econ.alpha1);
  return now;
}

inline Now current_part(const ModelState& ms, EvalState& es) {
  const double psi = GETPSI(ms, es.psicoef.data(), es.zcur, es.kcur, es.errflag);
  return current_part_from(Economy(ms), es, psi, es.errflag);
}

// Marginal utility next period times the gross return on capital, less the
// undepreciated part of the multiplier of the irreversibility constraint.
// next_policy is the policy at k' (PolicyAtK(ms, psicoef, now.kp)).
inline double node_part(const ModelState& ms, EvalState& es, const Now& now, const PolicyAtK& next_policy,
                        double zp) {
  if (std::isnan(now.psi)) {
    es.errflag = now.flag;
    return now.psi;
  }
  const Economy econ(ms);
  const double psip = next_policy(zp, es.errflag);
  if (std::isnan(psip)) return psip;
  double cp = econ.consumption(psip);
  const double ezp = std::exp(zp);
  const double yp = Economy::output(ezp, now.kp_alpha);
  double mup = 0.0;
  if (Economy::next_capital(yp, now.kp_kept, cp)
          .binds) {  // the constraint binds next period: consume all output
    cp = yp;
    mup = econ.multiplier(yp, psip);
    if (mup < 0.0) {  // a NaN multiplier passes and leaves the flag alone
      es.errflag = true;
      return kNaN;
    }
  }
  return econ.marginal_utility(cp) * econ.gross_return(ezp, now.kp_alpha1) - econ.keep * mup;
}

// A failed current state has no k'; any k serves its policy object, which is never called.
inline PolicyAtK next_policy(const ModelState& ms, const EvalState& es, const Now& now) {
  return PolicyAtK(ms, es.psicoef.data(), std::isnan(now.psi) ? 1.0 : now.kp);
}

inline double integrand(const ModelState& ms, EvalState& es, double zp) {
  const Now now = current_part(ms, es);
  return node_part(ms, es, now, next_policy(ms, es, now), zp);
}

// The Markov-chain expectation for the state (zcur, kcur) whose first part is now.
double markov_expectation(const ModelState& ms, EvalState& es, const Now& now) {
  if (es.prob.size() < ms.zgrid.size()) es.prob.resize(ms.zgrid.size());
  double* p = es.prob.data();
  ARMC1(ms, es.zcur, p);
  const PolicyAtK policy = next_policy(ms, es, now);
  double s = 0.0;
  for (int j = 0; j < ms.nz; ++j) {
    const double g = node_part(ms, es, now, policy, ms.zgrid[static_cast<std::size_t>(j)]);
    if (std::isnan(g)) return g;  // the remaining grid points are not evaluated
    s = s + g * p[j];
  }
  return s * ms.beta;
}

// GC_INT1(PHIEPS, (zmin, zmax), 100) on the precomputed nodes: the same
// nodes, weights and densities, summed in the same order.
double quadrature_expectation(const ModelState& ms, EvalState& es, const Now& now) {
  const InnovationNodes& q = es.innovation_nodes(ms);
  const PolicyAtK policy = next_policy(ms, es, now);
  const double zp0 = ms.rho * es.zcur;
  double s = 0.0;
  for (int i = 0; i < InnovationNodes::kCount; ++i) {
    const double g = node_part(ms, es, now, policy, zp0 + q.eps[i]);
    const double f = std::isnan(g) ? g : q.density[i] * g;
    s = s + f * q.weight[i];  // no test: a NaN node makes the integral NaN
  }
  const double integral = (q.hi - q.lo) * q.pi * s / static_cast<double>(2 * InnovationNodes::kCount);
  if (std::isnan(integral)) return integral;
  return integral * ms.beta;
}

}  // namespace

void ARMC1(const ModelState& ms, double z, double* p) {
  toolbox::tauchen_row(ms.zgrid.data(), ms.nz, ms.rho * z, ms.sigma, toolbox::TauchenSpacing::first_interval,
                       p, 1);
}

double RESID(const ModelState& ms, EvalState& es, double z, double k) {
  ++es.residuals;
  es.zcur = z;
  es.kcur = k;
  const double psi = GETPSI(ms, es.psicoef.data(), z, k, es.errflag);
  if (std::isnan(psi)) return psi;
  // The expectation would evaluate psi(z, k) once more; it is this value,
  // with the flag it left.
  const Now now = current_part_from(Economy(ms), es, psi, es.errflag);
  const double phi = ms.mca ? markov_expectation(ms, es, now) : quadrature_expectation(ms, es, now);
  if (std::isnan(phi)) return phi;
  return psi - phi;
}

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
