/*
 * Turns the settings into sizes, domain bounds and the Markov chain. Each step reads settings
 * only, so the three can run in any order, but each must be repeated when its settings change.
 */
#include "model/model_state.hpp"
#include "toolbox/libm.hpp"

#include <cmath>
#include <cstddef>

#include "toolbox/markov.hpp"

namespace torvale::model {

// Complete basis of degree 3: 4 * 5 / 2 = 10 coefficients.
std::int64_t ModelState::ncoef_wide() const {
  const std::int64_t d = degree, d1 = degree1, d2 = degree2;
  return complete ? ((d + 1) * (d + 2)) / 2 : d1 * d2;
}

std::int64_t ModelState::ntot_wide() const { return static_cast<std::int64_t>(nobs) + ta + lags + 1; }

void ModelState::derive_sizes() {
  if (complete) {
    degree1 = degree;
    degree2 = degree;
  }
  // Formed in 64 bits, so that settings too large for the run's integers
  // wrap instead of overflowing; validation rejects them.
  ncoef = static_cast<std::int32_t>(ncoef_wide());
  ntot = static_cast<std::int32_t>(ntot_wide());
}

// Needs |rho| < 1 and positive k bounds for the root and logs. kstar solves beta (1 - delta +
// alpha k^(alpha-1)) = 1, the steady state at z = 0.
void ModelState::derive_domain() {
  zmin = -size * sigma / std::sqrt(1.0 - rho * rho);
  zmax = -zmin;
  kstar = toolbox::libm::pow(alpha * beta / (1.0 - beta * (1.0 - delta)), 1.0 / (1.0 - alpha));
  kmin = kdomain_lo * kstar;
  kmax = kdomain_hi * kstar;
  chebbox[0] = zmin;
  chebbox[1] = std::log(kmin);
  chebbox[2] = zmax;
  chebbox[3] = std::log(kmax);
  intbox[0] = zmin;
  intbox[1] = kmin;
  intbox[2] = zmax;
  intbox[3] = kmax;
}

void ModelState::derive_chain() {
  if (!mca) return;
  zgrid.assign(static_cast<std::size_t>(nz), 0.0);
  ptrans.assign(static_cast<std::size_t>(nz) * static_cast<std::size_t>(nz), 0.0);
  toolbox::MARKOVAR(size, nz, rho, sigma, zgrid.data(), ptrans.data());
}

}  // namespace torvale::model
