#include "simulation/simulate.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <vector>

#include "model/economy.hpp"
#include "model/policy.hpp"
#include "simulation/dmstat.hpp"
#include "toolbox/markov.hpp"
#include "toolbox/stats.hpp"

namespace torvale::simulation {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

bool fits(const PathRecords& r, const model::ModelState& ms) {
  const std::size_t paths = ms.nofs > 0 ? static_cast<std::size_t>(ms.nofs) : 0;
  const std::size_t window = static_cast<std::size_t>(r.kept) * static_cast<std::size_t>(r.length);
  return r.valid.size() == paths && r.dm.size() == paths && r.kept >= 0 && r.kept <= ms.nofs &&
         r.length == ms.nobs && r.consumption.size() == window && r.capital.size() == window;
}

// A completed path's entries in the caller's records.
void keep(PathRecords& r, int path, double dmval, const double* c, const double* k) {
  const auto p = static_cast<std::size_t>(path);
  r.valid[p] = 1;
  r.dm[p] = dmval;
  if (path >= r.kept) return;
  const std::size_t at = p * static_cast<std::size_t>(r.length);
  std::copy(c, c + r.length, r.consumption.begin() + static_cast<std::ptrdiff_t>(at));
  std::copy(k, k + r.length, r.capital.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, PathObserver* observer,
                           PathRecords* records) {
  SimulationSummary s;
  if (records && !fits(*records, ms))
    throw std::invalid_argument("SIMULATE: the path records are not sized for the settings' paths");

  const int T = path_length(ms);
  const bool runnable = T > 0 && (!ms.mca || chain_usable(ms));
  if (!runnable || ms.nofs < 1) {
    s.sd_consumption = s.sd_capital = s.sd_shock = kNaN;
    return s;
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
    ++s.paths;
    if (ms.mca) {
      toolbox::MARKOVTP(rng, T, ms.nz, ms.ptrans.data(), start_state, state.data(), uniforms.data());
      for (int t = 0; t < T; ++t) z[t] = ms.zgrid[static_cast<std::size_t>(state[t] - 1)];
    } else {
      rng.DRNNOR(T, eps.data());  // eps(T) is drawn and not used
      z[0] = 0.0;
      for (int t = 0; t + 1 < T; ++t) z[t + 1] = rho * z[t] + sigma * eps[t];
      // The whole path counts, the discarded periods included.
      const toolbox::Extremes ze = toolbox::extremes(T, z);
      if (ze.lo < ms.zmin) ++s.z_below;
      if (ze.hi > ms.zmax) ++s.z_above;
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
    if (abandoned) {
      ++s.abandoned;
      continue;
    }

    const toolbox::Extremes ke = toolbox::extremes(T + 1, k);
    if (ke.lo < ms.kmin) ++s.k_below;
    if (ke.hi > ms.kmax) ++s.k_above;
    if (observer) observer->completed(paths);

    s.sd_consumption += toolbox::STDEV(nobs, c + window);
    s.sd_capital += toolbox::STDEV(nobs, k + window);
    s.sd_shock += toolbox::STDEV(nobs, z + window);
    ++s.valid_paths;

    double dmval = 0.0;
    double critval[2] = {kDmTails[0], kDmTails[1]};
    DMSTAT(ms, paths, err, work, dmval, critval);
    if (records) keep(*records, path, dmval, c + window, k + window);
    if (dmval < critval[0]) ++s.lower_tail;
    if (dmval > critval[1]) ++s.upper_tail;
  }

  // Averaged over the paths that produced moments, not over those attempted.
  const auto average = [&s](double sum) {
    return s.valid_paths > 0 ? sum / static_cast<double>(s.valid_paths) : kNaN;
  };
  s.sd_consumption = average(s.sd_consumption);
  s.sd_capital = average(s.sd_capital);
  s.sd_shock = average(s.sd_shock);
  return s;
}

}  // namespace torvale::simulation
