#include "model/log_linear.hpp"

#include <cmath>
#include <stdexcept>

namespace torvale::model {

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

}  // namespace torvale::model
