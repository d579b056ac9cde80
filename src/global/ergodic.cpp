/*
 * Runs many paths of shock and capital through the solution's policy and reduces them to extremes,
 * quantiles and the share of periods where the constraint binds. Paths run in parallel, each
 * writing to its own entries of arrays sized beforehand, so the loop needs no lock; the sums and
 * the sort follow it. share_leaving works from the stored extremes of the paths and so does not
 * need the single states.
 */
#include "global/ergodic.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "toolbox/markov.hpp"

namespace torvale::global {

// A path counts once even if it leaves on both sides, and touching a bound is not leaving. Path
// ranges [0.8, 1.1] and [0.95, 1.15] against [0.9, 1.2] give 1 / 2 = 0.5.
double ErgodicSet::share_leaving(double lo, double hi) const {
  if (path_k_min.empty()) return 0.0;
  long long out = 0;
  for (std::size_t p = 0; p < path_k_min.size(); ++p)
    if (path_k_min[p] < lo || path_k_max[p] > hi) ++out;
  return static_cast<double>(out) / static_cast<double>(path_k_min.size());
}

ErgodicSet simulate_ergodic(const GlobalSolution& sol, double kstart, const ErgodicRun& run,
                            const numlib::RandomStream& rng, const toolbox::Team& team) {
  const int T = run.burn_in + run.periods;
  const std::size_t P = static_cast<std::size_t>(run.paths);
  const std::size_t kept = static_cast<std::size_t>(run.periods);
  std::vector<double> ks(run.quantiles ? P * kept : 0);
  if (run.states) run.states->assign(P * kept, {0.0, 0.0});
  std::vector<long long> binding(P, 0);
  ErgodicSet set;
  set.path_k_min.assign(P, 0.0);
  set.path_k_max.assign(P, 0.0);
  const bool chain = sol.shock().is_chain();
  const int nz = sol.shock().size();
  team.for_each(run.paths, [&](int p, int) {
    // With the defaults T is 600, so path 3 starts 1800 draws ahead whichever thread runs it.
    numlib::RandomStream stream = rng.ahead(static_cast<long long>(p) * T);
    std::vector<double> u(static_cast<std::size_t>(T));
    if (chain)
      stream.DRNUN(T, u.data());
    else
      stream.DRNNOR(T, u.data());
    std::vector<int> states;
    if (chain) {
      states.resize(static_cast<std::size_t>(T));
      // The start is the middle state, counted from 1: nz = 7 gives 4. The states drawn count from
      // 1 too, hence the - 1 at node().
      toolbox::markov_path(T, nz, run.ptrans->data(), (nz + 1) / 2, u.data(), states.data());
    }
    double z = 0.0, k = kstart, lo = 0.0, hi = 0.0;
    for (int t = 0; t < T; ++t) {
      z = chain ? sol.shock().node(states[static_cast<std::size_t>(t)] - 1)
                : (t == 0 ? 0.0 : run.rho * z + run.sigma * u[static_cast<std::size_t>(t)]);
      if (t >= run.burn_in) {
        const std::size_t slot =
            static_cast<std::size_t>(p) * kept + static_cast<std::size_t>(t - run.burn_in);
        if (run.quantiles) ks[slot] = k;
        if (run.states) (*run.states)[slot] = {z, k};
        // Both extremes start from the first kept k; the initial 0 would otherwise remain the
        // minimum.
        if (t == run.burn_in) lo = hi = k;
        lo = std::min(lo, k);
        hi = std::max(hi, k);
      }
      const Choice ch = sol.at(z, k);
      if (t >= run.burn_in && ch.binds) ++binding[static_cast<std::size_t>(p)];
      k = ch.kp;
    }
    set.path_k_min[static_cast<std::size_t>(p)] = lo;
    set.path_k_max[static_cast<std::size_t>(p)] = hi;
  });
  long long binds = 0;
  for (long long b : binding) binds += b;
  set.states = static_cast<long long>(P * kept);
  set.binding_share = set.states > 0 ? static_cast<double>(binds) / static_cast<double>(set.states) : 0.0;
  if (set.states == 0) return set;
  set.k_min = *std::min_element(set.path_k_min.begin(), set.path_k_min.end());
  set.k_max = *std::max_element(set.path_k_max.begin(), set.path_k_max.end());
  if (ks.empty()) return set;
  std::sort(ks.begin(), ks.end());
  const auto quantile = [&](double q) {
    // The index is cut to an integer: 32000 states give 0.0005 * 31999 = 15.9995, so entry 15 of
    // the sorted list.
    const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(ks.size() - 1));
    return ks[i];
  };
  set.k_lo = quantile(0.0005);
  set.k_hi = quantile(0.9995);
  return set;
}

}  // namespace torvale::global
