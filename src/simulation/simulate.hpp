#pragma once
// Stochastic simulation of the solved model and the DM accuracy test per path.
#include <vector>

#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"

namespace torvale::simulation {

// The shared path arrays; hold the last path after SIMULATE.
struct SimPaths {
  explicit SimPaths(const model::ModelState& ms)
      : zsim(ms.ntot > 0 ? ms.ntot : 0), ksim(ms.ntot >= 0 ? ms.ntot + 1 : 0),
        csim(ms.ntot > 0 ? ms.ntot : 0), musim(ms.ntot > 0 ? ms.ntot : 0) {}
  std::vector<double> zsim, ksim, csim, musim;
};

// tails: lower tail, upper tail, valid paths. outside (2x2 column-major):
// [0] z<zmin, [1] k<kmin, [2] z>zmax, [3] k>kmax. sd: consumption, capital, shock.
void SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
              numlib::ErrorState& err, SimPaths& paths, int tails[3], int outside[4], double sd[3]);

// Den Haan-Marcet statistic of the path in `paths`; critval in: probabilities,
// out: chi-square critical values for 2*lags+1 degrees of freedom.
void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err,
            double& dmval, double critval[2]);

}  // namespace torvale::simulation
