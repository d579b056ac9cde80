#include <cmath>

#include "model/economy.hpp"
#include "model/policy.hpp"
#include "simulation/path_arithmetic.hpp"

namespace torvale::simulation {

int PolicyPath::follow(int T, const double* z, double* k, double* c, double* mu, double*) const {
  const model::ModelState& ms = *ms_;
  const model::Economy econ(ms);
  for (int t = 0; t < T; ++t) {
    bool errflag = false;
    const double psi = model::GETPSI(ms, par_, z[t], k[t], errflag);
    if (std::isnan(psi)) return t;
    c[t] = econ.consumption(psi);
    const double y = econ.output_at(z[t], k[t]);
    const model::NextCapital next = model::Economy::next_capital(y, econ.kept(k[t]), c[t]);
    k[t + 1] = next.k;
    if (next.binds) {
      // Gross investment would be negative: consume all output, invest nothing.
      c[t] = y;
      mu[t] = econ.multiplier(y, psi);
    } else {
      mu[t] = 0.0;
    }
  }
  return T;
}

}  // namespace torvale::simulation
