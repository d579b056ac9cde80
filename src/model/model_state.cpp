#include "model/model_state.hpp"

#include <cmath>

namespace torvale::model {

void ModelState::derive_sizes() {
  if (complete) {
    ncoef = ((degree + 1) * (degree + 2)) / 2;
    degree1 = degree;
    degree2 = degree;
  } else {
    ncoef = degree1 * degree2;
  }
  ntot = nobs + ta + lags + 1;
}

void ModelState::derive_domain() {
  zmin = -size * sigma / std::sqrt(1.0 - rho * rho);
  zmax = -zmin;
  kstar = std::pow(alpha * beta / (1.0 - beta * (1.0 - delta)), 1.0 / (1.0 - alpha));
  kmin = 0.2 * kstar;
  kmax = 2.0 * kstar;
  chebbox[0] = zmin;
  chebbox[1] = std::log(kmin);
  chebbox[2] = zmax;
  chebbox[3] = std::log(kmax);
  intbox[0] = zmin;
  intbox[1] = kmin;
  intbox[2] = zmax;
  intbox[3] = kmax;
}

}  // namespace torvale::model
