/*
 * Gives Tauchen's row formula the conditional mean rho * z, which need not match a grid point.
 */
#include "model/chain_transition.hpp"

#include "toolbox/markov.hpp"

namespace torvale::model {

void ARMC1(const ModelState& ms, double z, double* p) {
  toolbox::tauchen_row(ms.zgrid.data(), ms.nz, ms.rho * z, ms.sigma, toolbox::TauchenSpacing::first_interval,
                       p, 1);
}

}  // namespace torvale::model
