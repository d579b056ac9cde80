#include "start/perturbation.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace torvale::start {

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
