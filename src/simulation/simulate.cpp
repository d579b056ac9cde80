#include "simulation/simulate.hpp"

#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "model/economy.hpp"
#include "model/policy.hpp"
#include "simulation/dmstat.hpp"
#include "toolbox/markov.hpp"
#include "toolbox/stats.hpp"

namespace torvale::simulation {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Tail probabilities of the DM test: 2.5 % in each tail.
constexpr double kLowerTail = 0.025;
constexpr double kUpperTail = 0.975;

// Positions in the 2x2 column-major bound counts.
constexpr int kZBelow = 0, kKBelow = 1, kZAbove = 2, kKAbove = 3;

// Path length nobs + ta + lags + 1, or 0 when the evaluation window (and the
// DM instruments before it) would not lie inside the path.
int path_length(const model::ModelState& ms) {
  if (ms.nobs < 1 || ms.ta < 1 || ms.lags < 0) return 0;
  const long long T = static_cast<long long>(ms.nobs) + ms.ta + ms.lags + 1;
  return T >= INT_MAX ? 0 : static_cast<int>(T);  // ksim needs T + 1
}

bool chain_usable(const model::ModelState& ms) {
  if (ms.nz < 2) return false;
  const std::size_t n = static_cast<std::size_t>(ms.nz);
  return ms.zgrid.size() >= n && ms.ptrans.size() >= n * n;
}

}  // namespace

void SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
              numlib::ErrorState& err, SimPaths& paths, int tails[3], int outside[4], double sd[3]) {
  for (int i = 0; i < 3; ++i) tails[i] = 0;
  for (int i = 0; i < 4; ++i) outside[i] = 0;
  for (int i = 0; i < 3; ++i) sd[i] = 0.0;

  const int T = path_length(ms);
  const bool runnable = T > 0 && (!ms.mca || chain_usable(ms));
  if (!runnable || ms.nofs < 1) {
    for (int i = 0; i < 3; ++i) sd[i] = kNaN;
    return;
  }

  // Everything a path needs is sized here, once.
  paths.fit(T);
  std::vector<double> eps(ms.mca ? 0 : static_cast<std::size_t>(T));
  std::vector<int> state(ms.mca ? static_cast<std::size_t>(T) : 0);
  std::vector<double> uniforms(ms.mca ? static_cast<std::size_t>(T) : 0);
  DmWork work(ms);

  double* z = paths.zsim.data();
  double* k = paths.ksim.data();
  double* c = paths.csim.data();
  double* mu = paths.musim.data();

  const model::Economy econ(ms);
  const double rho = ms.rho, sigma = ms.sigma;
  const int nobs = ms.nobs;
  const int window = ms.ta + ms.lags - 1;  // index of the window's first period
  const int start_state = ms.nz / 2;       // for odd nz the state just below the middle

  for (int path = 0; path < ms.nofs; ++path) {
    if (ms.mca) {
      toolbox::MARKOVTP(rng, T, ms.nz, ms.ptrans.data(), start_state, state.data(), uniforms.data());
      for (int t = 0; t < T; ++t) z[t] = ms.zgrid[static_cast<std::size_t>(state[t] - 1)];
    } else {
      rng.DRNNOR(T, eps.data());  // eps(T) is drawn and not used
      z[0] = 0.0;
      for (int t = 0; t + 1 < T; ++t) z[t + 1] = rho * z[t] + sigma * eps[t];
      // The whole path counts, the discarded periods included.
      const toolbox::Extremes ze = toolbox::extremes(T, z);
      if (ze.lo < ms.zmin) ++outside[kZBelow];
      if (ze.hi > ms.zmax) ++outside[kZAbove];
    }

    k[0] = ms.kstar;
    bool abandoned = false;
    for (int t = 0; t < T; ++t) {
      bool errflag = false;
      const double psi = model::GETPSI(ms, par, z[t], k[t], errflag);
      if (std::isnan(psi)) {
        abandoned = true;
        break;
      }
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
    if (abandoned) continue;

    const toolbox::Extremes ke = toolbox::extremes(T + 1, k);
    if (ke.lo < ms.kmin) ++outside[kKBelow];
    if (ke.hi > ms.kmax) ++outside[kKAbove];

    sd[0] += toolbox::STDEV(nobs, c + window);
    sd[1] += toolbox::STDEV(nobs, k + window);
    sd[2] += toolbox::STDEV(nobs, z + window);
    ++tails[2];

    double dmval = 0.0;
    double critval[2] = {kLowerTail, kUpperTail};
    DMSTAT(ms, paths, err, work, dmval, critval);
    if (dmval < critval[0]) ++tails[0];
    if (dmval > critval[1]) ++tails[1];
  }

  // Averaged over the paths that produced moments, not over those attempted.
  for (int i = 0; i < 3; ++i) sd[i] = tails[2] > 0 ? sd[i] / static_cast<double>(tails[2]) : kNaN;
}

}  // namespace torvale::simulation
