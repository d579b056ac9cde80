#include "model/residual.hpp"

#include <cmath>
#include <limits>

#include "model/innovation.hpp"
#include "model/policy.hpp"
#include "numlib/distributions.hpp"

namespace torvale::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// g(z') for the state (zcur, kcur): marginal utility next period times the
// gross return on capital, less the undepreciated part of the multiplier of
// the irreversibility constraint. The current policy is evaluated again on
// every call, as the expectation routines expect.
inline double integrand(const ModelState& ms, EvalState& es, double zp) {
  const double* a = es.psicoef.data();
  const double z = es.zcur;
  const double k = es.kcur;
  const double psi = GETPSI(ms, a, z, k, es.errflag);
  if (std::isnan(psi)) return psi;
  const double keep = 1.0 - ms.delta;  // share of capital left after depreciation
  const double c = std::pow(psi, -1.0 / ms.eta);
  double kp = std::exp(z) * std::pow(k, ms.alpha) + keep * k - c;
  if (keep * k > kp) kp = keep * k;  // investment cannot be negative

  const double psip = GETPSI(ms, a, zp, kp, es.errflag);
  if (std::isnan(psip)) return psip;
  double cp = std::pow(psip, -1.0 / ms.eta);
  const double kpp = std::exp(zp) * std::pow(kp, ms.alpha) + keep * kp - cp;
  double mup = 0.0;
  if (keep * kp > kpp) {  // the constraint binds next period: consume all output
    cp = std::exp(zp) * std::pow(kp, ms.alpha);
    mup = std::pow(cp, -ms.eta) - psip;
    if (mup < 0.0) {  // a NaN multiplier passes and leaves the flag alone
      es.errflag = true;
      return kNaN;
    }
  }
  return std::pow(cp, -ms.eta) * (keep + ms.alpha * std::exp(zp) * std::pow(kp, ms.alpha - 1.0)) -
         keep * mup;
}

}  // namespace

void ARMC1(const ModelState& ms, double z, double* p) {
  const double* g = ms.zgrid.data();
  const int n = ms.nz;
  const double h = g[1] - g[0];  // the spacing of the first two points serves every interval
  p[0] = numlib::DNORDF((g[0] - ms.rho * z + 0.5 * h) / ms.sigma);
  for (int j = 2; j <= n - 1; ++j) {
    p[j - 1] = numlib::DNORDF((g[j - 1] - ms.rho * z + 0.5 * h) / ms.sigma) -
               numlib::DNORDF((g[j - 1] - ms.rho * z - 0.5 * h) / ms.sigma);
  }
  double sum = 0.0;
  for (int j = 1; j <= n - 1; ++j) sum = sum + p[j - 1];
  p[n - 1] = 1.0 - sum;
}

double RESID(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  const double psi = GETPSI(ms, es.psicoef.data(), z, k, es.errflag);
  if (std::isnan(psi)) return psi;
  const double phi = ms.mca ? PHI1(ms, es, z, k) : PHI2(ms, es, z, k);
  if (std::isnan(phi)) return phi;
  return psi - phi;
}

double PHI1(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  if (es.prob.size() < ms.zgrid.size()) es.prob.resize(ms.zgrid.size());
  double* p = es.prob.data();
  ARMC1(ms, es.zcur, p);
  double s = 0.0;
  for (int j = 0; j < ms.nz; ++j) {
    const double g = integrand(ms, es, ms.zgrid[j]);
    if (std::isnan(g)) return g;  // the remaining grid points are not evaluated
    s = s + g * p[j];
  }
  return s * ms.beta;
}

double PHI2(const ModelState& ms, EvalState& es, double z, double k) {
  es.zcur = z;
  es.kcur = k;
  // GC_INT1(PHIEPS, (zmin, zmax), 100) on the precomputed nodes: the same
  // nodes, weights and densities, summed in the same order.
  const InnovationNodes& q = es.innovation_nodes(ms);
  const double zp0 = ms.rho * es.zcur;
  double s = 0.0;
  for (int i = 0; i < InnovationNodes::kCount; ++i) {
    const double g = integrand(ms, es, zp0 + q.eps[i]);
    const double f = std::isnan(g) ? g : q.density[i] * g;
    s = s + f * q.weight[i];  // no test: a NaN node makes the integral NaN
  }
  const double integral = (q.hi - q.lo) * q.pi * s / static_cast<double>(2 * InnovationNodes::kCount);
  if (std::isnan(integral)) return integral;
  return integral * ms.beta;
}

double PHIZ(const ModelState& ms, EvalState& es, double zprime) { return integrand(ms, es, zprime); }

double PHIEPS(const ModelState& ms, EvalState& es, double eps) {
  const double g = integrand(ms, es, ms.rho * es.zcur + eps);
  if (std::isnan(g)) return g;
  return detail::innovation_density(eps, ms.sigma, es.pi) * g;
}

}  // namespace torvale::model
