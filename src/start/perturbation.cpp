#include "start/perturbation.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace torvale::start {

double LogLinearPolicy::consumption(double z, double k) const {
  return cstar * std::exp(a_z * z + a_k * (std::log(k) - std::log(kstar)));
}

LogLinearPolicy log_linearise(const model::ModelState& ms) {
  const double alpha = ms.alpha, beta = ms.beta, eta = ms.eta, delta = ms.delta, rho = ms.rho;
  // Written so that NaN fails every test.
  if (!(alpha > 0.0 && alpha < 1.0 && beta > 0.0 && beta < 1.0 && delta > 0.0 && delta <= 1.0 && eta > 0.0 &&
        std::isfinite(rho)))
    throw std::invalid_argument(
        "the perturbation needs 0 < alpha < 1, 0 < beta < 1, 0 < delta <= 1, eta > 0");

  LogLinearPolicy pol;
  pol.kstar = std::pow(alpha * beta / (1.0 - beta * (1.0 - delta)), 1.0 / (1.0 - alpha));
  const double ystar = std::pow(pol.kstar, alpha);
  pol.cstar = ystar - delta * pol.kstar;
  const double yk = ystar / pol.kstar;      // y*/k*
  const double ck = pol.cstar / pol.kstar;  // c*/k*
  const double theta =
      1.0 - beta * (1.0 - delta);  // beta alpha k*^(alpha-1), the share of the return in R* = 1/beta

  // ln k' = (y*/k*) z + (1/beta) ln k - (c*/k*) ln c, in deviations, and the
  // Euler equation -eta c^ = E[-eta c^' + theta (z' + (alpha - 1) k^')].
  // With c^ = a_z z + a_k k^ the ln k terms give
  //   ck eta a_k^2 + (eta - eta/beta - ck theta (alpha - 1)) a_k + theta (alpha - 1)/beta = 0,
  // whose roots have opposite signs; the stable one makes b_k = 1/beta - ck a_k lie inside (-1, 1).
  const double qa = ck * eta;
  const double qb = eta - eta / beta - ck * theta * (alpha - 1.0);
  const double qc = theta * (alpha - 1.0) / beta;
  const double disc = qb * qb - 4.0 * qa * qc;
  if (!(disc >= 0.0)) throw std::invalid_argument("the linearised model has no real root");
  // The root formula that avoids cancellation, then the other from the product.
  const double qq = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
  const double roots[2] = {qq / qa, qc / qq};
  bool found = false;
  for (const double a : roots) {
    const double bk = 1.0 / beta - ck * a;
    if (std::isfinite(a) && std::fabs(bk) < 1.0 && !found) {
      pol.a_k = a;
      pol.b_k = bk;
      found = true;
    }
  }
  if (!found) throw std::invalid_argument("the linearised model has no stable root");

  // The z terms: -eta (1 - rho) a_z = theta rho + D (y*/k* - ck a_z), D = theta (alpha - 1) - eta a_k.
  const double d = theta * (alpha - 1.0) - eta * pol.a_k;
  pol.a_z = (theta * rho + d * yk) / (d * ck - eta * (1.0 - rho));
  if (!std::isfinite(pol.a_z)) throw std::invalid_argument("the linearised model has no stable root");
  return pol;
}

std::vector<double> perturbation_start(const model::ModelState& ms) {
  const LogLinearPolicy pol = log_linearise(ms);
  const Basis basis = basis_of(ms);
  std::vector<double> a(static_cast<std::size_t>(basis.count()), 0.0);
  // z = zc + zh z~ and ln k = kc + kh k~ on the Chebyshev box.
  const double* b = ms.chebbox;
  const double zc = 0.5 * (b[0] + b[2]), zh = 0.5 * (b[2] - b[0]);
  const double kc = 0.5 * (b[1] + b[3]), kh = 0.5 * (b[3] - b[1]);
  // P = -eta (ln c* + a_z z + a_k (ln k - ln k*)) - ln beta.
  const double eta = ms.eta;
  a[0] =
      -eta * (std::log(pol.cstar) + pol.a_z * zc + pol.a_k * (kc - std::log(pol.kstar))) - std::log(ms.beta);
  const int pz = basis.position(1, 0), pk = basis.position(0, 1);
  if (pz >= 0) a[static_cast<std::size_t>(pz)] = -eta * pol.a_z * zh;
  if (pk >= 0) a[static_cast<std::size_t>(pk)] = -eta * pol.a_k * kh;
  return a;
}

}  // namespace torvale::start
