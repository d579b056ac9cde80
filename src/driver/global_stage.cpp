#include "driver/global_stage.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/printf_text.hpp"

namespace torvale::driver {

namespace {

// The global economy's paths against which the run's domain exits are
// compared, and the long simulation of --kdomain auto.
constexpr int kMostTruePaths = 400;
constexpr int kErgodicPaths = 400;
constexpr double kPathTail = 0.0025;  // share of the paths beyond each bound before the widening
constexpr double kErgodicWidening = 1.1;
// The run's paths leave the domain clearly more often than the true
// economy's: by 5 % of the paths and four standard errors of the estimate.
constexpr double kExitMargin = 0.05;
constexpr double kExitStandardErrors = 4.0;
constexpr std::int32_t kTrueSeed = 20270105;
// A start from the global solution takes the ergodic set for the domain when
// the true economy leaves the default one on more than this share of its paths.
constexpr double kDefaultDomainLeft = 0.01;
// The states of a domain where the start looks for the kink.
constexpr int kKinkGridPoints = 41;
// At most this many periods in all of the true economy's paths.
constexpr long long kMostTruePeriods = 1000000;

// Whether the global solution binds at some state of an even grid of z in
// the domain of ms and ln k in [klo, khi].
bool binds_in(const model::ModelState& ms, const global::GlobalSolution& sol, double klo, double khi) {
  const double lo = std::log(klo), hi = std::log(khi);
  for (int i = 0; i < kKinkGridPoints; ++i) {
    const double z = ms.zmin + (ms.zmax - ms.zmin) * i / (kKinkGridPoints - 1);
    for (int j = 0; j < kKinkGridPoints; ++j)
      if (sol.at(z, std::exp(lo + (hi - lo) * j / (kKinkGridPoints - 1))).binds) return true;
  }
  return false;
}

int true_paths(const model::ModelState& ms) {
  const long long by_length = kMostTruePeriods / (static_cast<long long>(ms.ntot) + 1);
  return static_cast<int>(std::clamp<long long>(std::min<long long>(ms.nofs, by_length), 1, kMostTruePaths));
}

}  // namespace

GlobalStage solve_global_stage(const model::ModelState& ms, const toolbox::Team& team, bool ar1_too) {
  GlobalStage g;
  g.judge = global::solve_global(ms, {}, team);
  if (ms.mca && ar1_too) {
    model::ModelState ar1 = ms;
    ar1.mca = false;
    g.ar1 = global::solve_global(ar1, {}, team);
  }
  return g;
}

double true_share_leaving(const model::ModelState& ms, const global::GlobalSolution& sol,
                          const toolbox::Team& team) {
  global::ErgodicRun run;
  run.paths = true_paths(ms);
  run.periods = ms.ntot + 1;
  run.burn_in = 0;
  run.quantiles = false;
  run.ptrans = ms.mca ? &ms.ptrans : nullptr;
  run.rho = ms.rho;
  run.sigma = ms.sigma;
  const global::ErgodicSet set =
      global::simulate_ergodic(sol, ms.kstar, run, numlib::RandomStream(kTrueSeed), team);
  return set.share_leaving(ms.kmin, ms.kmax);
}

ErgodicDomain ergodic_domain(const model::ModelState& ms, const global::GlobalSolution& sol,
                             const toolbox::Team& team, bool off_kink) {
  // Paths as the run's own: from the steady state, as long as its paths.
  global::ErgodicRun run;
  run.paths = kErgodicPaths;
  run.periods = ms.ntot + 1;
  run.burn_in = 0;
  run.ptrans = ms.mca ? &ms.ptrans : nullptr;
  run.rho = ms.rho;
  run.sigma = ms.sigma;
  run.quantiles = false;
  const global::ErgodicSet set =
      global::simulate_ergodic(sol, ms.kstar, run, numlib::RandomStream(kTrueSeed), team);
  // The lowest and highest capital of each path: a quarter of a percent of
  // the paths go below the one bound, as many above the other.
  std::vector<double> lows = set.path_k_min, highs = set.path_k_max;
  std::sort(lows.begin(), lows.end());
  std::sort(highs.begin(), highs.end());
  const std::size_t n = lows.size();
  const std::size_t tail = static_cast<std::size_t>(kPathTail * static_cast<double>(n));
  ErgodicDomain d;
  // Never so narrow that the steady state itself lies outside. To keep a
  // kink out, a side is widened only where the constraint does not bind in
  // the widening: there the kink would cost the polynomial more than the
  // few paths beyond the bound.
  const double lo = lows[tail], hi = highs[n - 1 - tail];
  const double wide_lo = lo / kErgodicWidening, wide_hi = hi * kErgodicWidening;
  d.lo = std::min((off_kink && binds_in(ms, sol, wide_lo, lo) ? lo : wide_lo) / ms.kstar, 0.95);
  d.hi = std::max((off_kink && binds_in(ms, sol, hi, wide_hi) ? hi : wide_hi) / ms.kstar, 1.05);
  return d;
}

verify::Verification verify_solution(const model::ModelState& ms, const double* coef,
                                     const GlobalStage& global, std::span<const diagnostics::State> states,
                                     const simulation::SimulationSummary& sim, double tolerance,
                                     const toolbox::Team& team) {
  verify::VerifyOptions opt;
  opt.tolerance = tolerance;
  const global::GlobalSolution* ar1 = global.ar1 && global.ar1->solution ? &*global.ar1->solution : nullptr;
  verify::Verification v = verify::verify(ms, coef, *global.judge.solution, states, opt, team, ar1);
  const int exits = std::max(sim.k_below, sim.k_above);
  if (exits > 0 && sim.paths > 0) {
    const double run_share = static_cast<double>(sim.k_below + sim.k_above) / sim.paths;
    const double true_share = true_share_leaving(ms, *global.judge.solution, team);
    const double n = true_paths(ms);
    const double se = std::sqrt(std::max(true_share * (1.0 - true_share), 1.0 / n) / n);
    if (run_share > true_share + std::max(kExitMargin, kExitStandardErrors * se)) {
      v.reasons.push_back(
          {.failure = diagnostics::Failure::domain_exits, .value = run_share, .limit = true_share});
    }
  }
  return v;
}

namespace {

void record(const GlobalStage& g, results::RunOutcome& outcome) {
  outcome.global.emplace();
  outcome.global->summary = g.judge.summary;
  if (g.ar1) outcome.global->ar1 = g.ar1->summary;
}

}  // namespace

std::optional<GlobalStage> global_first(model::ModelState& ms, const GlobalFirst& ask,
                                        const toolbox::Team& team, results::RunOutcome& outcome,
                                        std::vector<std::string>& notes) {
  if (!ask.start && !ask.continued && !ask.kdomain_auto) return std::nullopt;
  std::optional<GlobalStage> g = solve_global_stage(ms, team, ask.ar1_too);
  record(*g, outcome);
  if (!g->solved()) {
    // A continued start hears of it from the verification.
    if (ask.start || ask.kdomain_auto)
      notes.push_back("the global solution could not be found (" + g->judge.summary.message +
                      (ask.start ? "): starting from the perturbation instead" : ")"));
    return g;
  }
  bool choose = ask.kdomain_auto;
  bool leaves = false;
  if ((ask.start || ask.continued) && !ask.kdomain_given && !ask.kdomain_auto) {
    // The default domain is not the economy's when the true economy leaves it
    // on more than 1 % of its paths; and where the constraint binds anywhere
    // in it, even in a corner the economy never visits, the kink spoils a
    // polynomial of the whole domain everywhere, in level too.
    outcome.global->share_leaving_default = true_share_leaving(ms, *g->judge.solution, team);
    leaves = outcome.global->share_leaving_default > kDefaultDomainLeft;
    const bool kink = binds_in(ms, *g->judge.solution, ms.kmin, ms.kmax);
    outcome.global->binds_in_default = kink;
    choose = leaves || kink;
    outcome.global->kdomain_chosen_by_start = choose;
  }
  if (choose) {
    // Paths that leave the default domain come first: the set is widened to keep them in.
    const ErgodicDomain d =
        ergodic_domain(ms, *g->judge.solution, team, choose && !leaves && !ask.kdomain_auto);
    ms.kdomain_lo = d.lo;
    ms.kdomain_hi = d.hi;
    ms.derive_domain();
    outcome.global->kdomain = std::make_pair(d.lo, d.hi);
    if (outcome.global->kdomain_chosen_by_start) {
      const std::string why =
          leaves
              ? "capital leaves the default domain [0.2, 2] k* on " +
                    toolbox::printf_text("%.1f", 100.0 * outcome.global->share_leaving_default) +
                    " % of the global solution's paths"
              : "the constraint binds inside the default domain [0.2, 2] k*, a kink the basis cannot follow";
      notes.push_back(std::string(ask.start ? "--start global" : ask.continued_from) + ": " + why +
                      "; the domain is its ergodic set instead (--kdomain auto): [" +
                      toolbox::printf_text("%.3g", d.lo) + ", " + toolbox::printf_text("%.3g", d.hi) +
                      "] k*");
    }
  }
  return g;
}

void verify_stage(const model::ModelState& ms, std::optional<GlobalStage>& global,
                  std::span<const diagnostics::State> states, double tolerance, bool slices,
                  const toolbox::Team& team, results::RunOutcome& outcome, std::vector<std::string>& notes) {
  if (!global) {
    global = solve_global_stage(ms, team, true);
    record(*global, outcome);
  }
  if (!global->solved()) {
    notes.push_back("verification skipped: the global solution could not be found (" +
                    global->judge.summary.message + ")");
    return;
  }
  const double* coef = outcome.solve.solution.data();
  outcome.verification = verify_solution(ms, coef, *global, states, *outcome.simulation, tolerance, team);
  outcome.check->add(outcome.verification->reasons);
  if (slices) outcome.verification_slices = verify::difference_slices(ms, coef, *global->judge.solution);
}

}  // namespace torvale::driver
