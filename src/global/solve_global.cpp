/*
 * Solves the model by time iteration on a grid in z and ln k, then tests the grid against the
 * economy it implies. solve_global solves on a coarse grid, simulates, and widens the range of
 * capital until the paths keep their margin or the rounds run out; if the constraint binds on the
 * paths, a finer grid may follow. The first solve starts from first_guess, later ones from the
 * previous solution through regrid. A solve that does not converge ends the run early, with the
 * reason in the summary and result.solution not set.
 */
#include "global/solve_global.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/economy.hpp"
#include "model/log_linear.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::global {

namespace {

// The economy's simulated capital must stay this factor inside the grid's range.
constexpr double kMargin = 1.25;
// Rounds count from 0, so the coarse grid is solved at most five times.
constexpr int kMaxWidenings = 4;
// Coarse and fine grids: nodes in z (AR(1)) and nodes in ln k per unit of ln k.
constexpr int kCoarseZ = 20, kFineZ = 40;
constexpr double kCoarseKPerLog = 18.0, kFineKPerLog = 26.0;
constexpr int kMinK = 30, kMaxK = 160;

// A fixed count bypasses the clamp. For khi / klo = 4 the coarse density gives ceil(18 * 1.386) =
// 25, raised to 30, and the fine one ceil(26 * 1.386) = 37.
int k_points_for(double klo, double khi, double per_log, int fixed) {
  if (fixed > 0) return fixed;
  const int n = static_cast<int>(std::ceil(per_log * std::log(khi / klo)));
  return std::clamp(n, kMinK, kMaxK);
}

// A chain brings its own states, so z_points and half_width matter for AR(1) only.
ShockOperator shock_of(const model::ModelState& ms, int z_points, double half_width) {
  if (ms.mca) return ShockOperator::chain(ms.zgrid, ms.rho, ms.sigma);
  return ShockOperator::ar1(ms.rho, ms.sigma, z_points, half_width);
}

// ln Psi on the grid from a guess of consumption at (z, k'): the
// log-linear policy where the linearised model has a stable root, (1 - s) y
// otherwise (s the steady state's saving rate); kept below the state's
// wealth. Time iteration is global, the guess only saves iterations.
std::vector<double> first_guess(const model::ModelState& ms, const ShockOperator& shock,
                                const CapitalGrid& grid) {
  // For example alpha = 0.36, beta = 0.96 and delta = 0.1 give 0.03456 / 0.136, about 0.254.
  const double s = ms.alpha * ms.beta * ms.delta / (1.0 - ms.beta * (1.0 - ms.delta));
  std::optional<model::LogLinearPolicy> linear;
  try {
    // A throw here is no failure of the solve: linear stays empty and the constant saving rate
    // serves as the guess.
    linear = model::log_linearise(ms);
  } catch (const std::invalid_argument&) {
  }
  const model::Economy econ(ms);
  std::vector<double> lnpsi(static_cast<std::size_t>(shock.size()) * static_cast<std::size_t>(grid.n));
  for (int r = 0; r < shock.size(); ++r)
    for (int m = 0; m < grid.n; ++m) {
      const double z = shock.node(r), k = grid.k(m);
      const double y = econ.output_at(z, k);
      double c = (1.0 - s) * y;
      if (linear) {
        const double cl = linear->consumption(z, k);
        // The cap leaves at least 5 % of wealth as capital; a consumption that is not finite and
        // positive falls back to the saving rate, since its log is taken below.
        if (std::isfinite(cl) && cl > 0.0) c = std::min(cl, 0.95 * (y + econ.kept(k)));
      }
      lnpsi[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.n) + static_cast<std::size_t>(m)] =
          model::log_marginal_utility(-ms.eta, std::log(c));
    }
  return lnpsi;
}

// ln Psi on another grid from a solution.
std::vector<double> regrid(const GlobalSolution& from, const ShockOperator& shock, const CapitalGrid& grid) {
  // The new grid may reach beyond the old one: there the rows of from continue along their end
  // tangents, so widening needs no special case.
  std::vector<double> lnpsi(static_cast<std::size_t>(shock.size()) * static_cast<std::size_t>(grid.n));
  for (int r = 0; r < shock.size(); ++r)
    for (int m = 0; m < grid.n; ++m)
      lnpsi[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.n) + static_cast<std::size_t>(m)] =
          from.ln_psi(shock.node(r), grid.k(m));
  return lnpsi;
}

// The first range of capital: the run's domain and what was asked, and
// what the shock's size suggests (capital follows about z / (1 - alpha)).
void first_range(const model::ModelState& ms, const GlobalOptions& options, double& klo, double& khi) {
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  double need_lo = ms.kmin, need_hi = ms.kmax;
  // The options are multiples of the steady state and can only widen the run's own range, not
  // narrow it.
  if (options.k_lo > 0.0) need_lo = std::min(need_lo, options.k_lo * ms.kstar);
  if (options.k_hi > 0.0) need_hi = std::max(need_hi, options.k_hi * ms.kstar);
  // With sigma = 0.01, rho = 0.95 and alpha = 0.36, sd_z is about 0.032 and the reach 0.15, raised
  // to 0.3. The range then spans at least 0.59 to 1.69 times kstar, margin included.
  const double reach = std::clamp(3.0 * sd_z / (1.0 - ms.alpha), 0.3, 3.0);
  klo = std::min(need_lo, ms.kstar * std::exp(-reach)) / kMargin;
  khi = std::max(need_hi, ms.kstar * std::exp(reach)) * kMargin;
}

}  // namespace

// Returns the text of the first rule broken, or an empty string when all hold; solve_global throws
// on any text.
std::string GlobalOptions::validate() const {
  // 0 chooses; otherwise inside the range.
  if (z_points != 0 && !toolbox::inside(z_points, 4, 2000, true))
    return toolbox::outside_text("z_points", z_points, 4, 2000, true, "nodes in z (or 0, chosen)");
  if (k_points != 0 && !toolbox::inside(k_points, 4, 20000, true))
    return toolbox::outside_text("k_points", k_points, 4, 20000, true, "nodes in ln k (or 0, chosen)");
  if (z_half_width != 0.0 && !toolbox::inside(z_half_width, 1.0, 12.0, true))
    return toolbox::outside_text("z_half_width", z_half_width, 1.0, 12.0, true,
                                 "the half-width of the z nodes in sd (or 0, chosen)");
  // Written as !(x >= 0) so that a NaN is refused too; x < 0 would let it pass.
  if (!(k_lo >= 0.0) || !(k_hi >= 0.0) || (k_lo > 0.0 && k_hi > 0.0 && !(k_lo < k_hi)))
    return "k_lo, k_hi: " + toolbox::shortest_text(k_lo) + ", " + toolbox::shortest_text(k_hi) +
           " are not multiples of the steady state with k_lo < k_hi (or 0, the run's domain)";
  if (ergodic_paths < 1)
    return toolbox::below_text("ergodic_paths", ergodic_paths, 1, "the economy's simulation needs a path");
  if (ergodic_periods < 1)
    return toolbox::below_text("ergodic_periods", ergodic_periods, 1, "a path needs a period");
  if (ergodic_burn_in < 0)
    return toolbox::below_text("ergodic_burn_in", ergodic_burn_in, 0,
                               "a number of periods cannot be negative");
  return iteration.validate();
}

// A square of states, z outermost: per_side = 5 gives z at -2, -1, 0, 1, 2 sd and k at 0.5, 0.75,
// 1, 1.25, 1.5 times kstar. Clamping to the run's domain can make some of them coincide. One per
// side is handled apart, as the spacing would divide by zero.
std::vector<CentralState> central_states(const model::ModelState& ms, int per_side) {
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  std::vector<CentralState> out;
  for (int i = 0; i < per_side; ++i) {
    const double zs = per_side == 1 ? 0.0 : -2.0 + 4.0 * i / (per_side - 1);
    const double z = std::clamp(zs * sd_z, ms.zmin, ms.zmax);
    for (int j = 0; j < per_side; ++j) {
      const double kf = per_side == 1 ? 1.0 : 0.5 + 1.0 * j / (per_side - 1);
      out.push_back({z, std::clamp(kf * ms.kstar, ms.kmin, ms.kmax)});
    }
  }
  return out;
}

// An estimate made before solving: it takes the fine grid's density but the first range, so later
// widenings are not in it. An acceleration depth of 5 gives 40 doubles, or 320 bytes, per node.
// The arithmetic is in double, so large node counts do not overflow an int.
double global_memory_bytes(const model::ModelState& ms, const GlobalOptions& options) {
  double klo = 0.0, khi = 0.0;
  first_range(ms, options, klo, khi);
  const double nz = ms.mca ? ms.nz : (options.z_points > 0 ? options.z_points : kFineZ);
  const double nk = k_points_for(klo, khi, kFineKPerLog, options.k_points);
  const double depth = options.iteration.acceleration;
  // Per node: ln Psi and its copies (6), the choice's terms (4), the
  // acceleration's history and its least-squares copy (4 depth + 4), two
  // sets of rows in ln k (6).
  const double per_node = (6.0 + 4.0 + 4.0 * depth + 4.0 + 6.0) * 8.0;
  const double simulated = static_cast<double>(options.ergodic_paths) * options.ergodic_periods * 8.0;
  return nz * nk * per_node + 2.0 * nz * nz * 8.0 + simulated;
}

GlobalResult solve_global(const model::ModelState& ms, const GlobalOptions& options,
                          const toolbox::Team& team, TimeIterationObserver* observer) {
  if (const std::string why = options.validate(); !why.empty())
    throw std::invalid_argument("solve_global: " + why);
  const auto start = std::chrono::steady_clock::now();
  GlobalResult result;
  GlobalSummary& sum = result.summary;
  const model::Economy econ(ms);
  const double half_width = options.z_half_width > 0.0 ? options.z_half_width : std::max(4.5, ms.size + 1.0);
  double klo = 0.0, khi = 0.0;
  first_range(ms, options, klo, khi);

  ErgodicRun run;
  run.paths = options.ergodic_paths;
  run.periods = options.ergodic_periods;
  run.burn_in = options.ergodic_burn_in;
  run.ptrans = ms.mca ? &ms.ptrans : nullptr;
  run.rho = ms.rho;
  run.sigma = ms.sigma;
  // Each simulation below draws from copies of this stream, so all rounds see the same shocks and
  // differ only through the solution and its grid.
  const numlib::RandomStream rng(options.seed);

  // from is both the start and the result: it is read for the guess and replaced only after
  // convergence. klo and khi are captured by reference, so a widening takes effect at the next
  // call.
  const auto solve_on = [&](int zp, double kper, std::optional<GlobalSolution>& from) -> bool {
    ShockOperator shock = shock_of(ms, zp, half_width);
    const CapitalGrid grid = CapitalGrid::between(klo, khi, k_points_for(klo, khi, kper, options.k_points));
    std::vector<double> lnpsi = from ? regrid(*from, shock, grid) : first_guess(ms, shock, grid);
    const TimeIterationSummary ti =
        time_iteration(econ, ms.beta, shock, grid, lnpsi, options.iteration, team, observer);
    // Iterations and solves add up over all grids, while the fields below describe the latest one,
    // converged or not.
    sum.iterations += ti.iterations;
    ++sum.solves;
    sum.termination = ti.termination;
    sum.z_points = shock.size();
    sum.k_points = grid.n;
    sum.k_lo = klo;
    sum.k_hi = khi;
    if (ti.termination != Termination::converged) {
      sum.message = "time iteration on " + std::to_string(shock.size()) + " x " + std::to_string(grid.n) +
                    " nodes: " + ti.message();
      return false;
    }
    // The old solution is destroyed here, after regrid has read it; shock is moved last because
    // its size was still needed for the summary.
    from.emplace(econ, ms.beta, std::move(shock), grid, std::move(lnpsi));
    return true;
  };
  const auto finish = [&]() {
    sum.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // result is captured by reference, so without the move it would be copied. The move empties
    // it, hence finish() is called once, as the last step.
    return std::move(result);
  };

  const int coarse_z = options.z_points > 0 ? options.z_points : kCoarseZ;
  std::optional<GlobalSolution> sol;
  for (int round = 0;; ++round) {
    if (!solve_on(coarse_z, kCoarseKPerLog, sol)) return finish();
    sum.ergodic = simulate_ergodic(*sol, ms.kstar, run, rng, team);
    // The margin is applied once to test and once more to widen, which gives the next round slack.
    // With klo = 0.6 and k_min = 0.7, lo = 0.56 fails the test and klo becomes 0.448; the next
    // round passes on this side if k_min stays at 0.56 or above.
    const double lo = sum.ergodic.k_min / kMargin, hi = sum.ergodic.k_max * kMargin;
    if ((lo >= klo && hi <= khi) || round == kMaxWidenings) break;
    klo = std::min(klo, lo / kMargin);
    khi = std::max(khi, hi * kMargin);
  }
  // Where the constraint binds where the economy goes, the kink limits a
  // coarse grid: solve again on a finer one.
  const bool binds = sum.ergodic.binding_share > 0.0;
  if (options.refine && binds) {
    const std::vector<CentralState> central = central_states(ms, 5);
    std::vector<double> coarse_c;
    // The coarse consumption has to be read now, as solve_on replaces sol.
    for (const CentralState& s : central) coarse_c.push_back(sol->at(s.z, s.k).c);
    const int fine_z = options.z_points > 0 ? options.z_points : kFineZ;
    // A chain's states are fixed, so for it only the nodes in ln k become denser.
    if (!solve_on(ms.mca ? coarse_z : fine_z, kFineKPerLog, sol)) return finish();
    sum.refined = true;
    // The estimate is the largest relative change in consumption between the two grids: 1.000
    // against 1.002 at one state gives 0.002.
    for (std::size_t i = 0; i < central.size(); ++i)
      sum.error_estimate =
          std::max(sum.error_estimate, std::fabs(sol->at(central[i].z, central[i].k).c / coarse_c[i] - 1.0));
    // Simulated again so that the summary's figures belong to the solution returned.
    sum.ergodic = simulate_ergodic(*sol, ms.kstar, run, rng, team);
  }
  result.solution = std::move(sol);
  return finish();
}

}  // namespace torvale::global
