/*
 * Turns measurements of a solved policy into a list of reasons it fails, empty when it passes.
 * check_equilibrium evaluates the grid, tallies its errors, follows the deterministic path, and
 * then lets the judges append to one list: policy first, path next, errors last. The judges of
 * visited and continued errors stand apart and work on counts or statistics their caller has
 * gathered.
 */
#include "diagnostics/equilibrium_check.hpp"

#include <cmath>

namespace torvale::diagnostics {

namespace {

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// Adds at most one reason, the first that applies: each later test reads values that mean
// something only once the earlier ones have passed.
void judge_path(const model::ModelState& ms, const DeterministicPath& p, double near,
                std::vector<Reason>& reasons) {
  // Tested before left_at, which is also set when the policy fails.
  if (p.policy_failed) {
    reasons.push_back({.failure = Failure::path_policy_fails, .count = p.left_at});
  } else if (p.left_at > 0) {
    reasons.push_back(
        {.failure = Failure::path_leaves_domain, .value = p.last / ms.kstar, .count = p.left_at});
  } else if (std::isnan(p.fixed_point)) {
    reasons.push_back({.failure = Failure::path_without_fixed_point});
  } else if (!(std::fabs(p.slope) < 1.0)) {
    // Negated so that a NaN slope fails too. A slope of 0.9 shrinks a small gap to the fixed point
    // by a tenth each period.
    reasons.push_back({.failure = Failure::path_unstable, .value = p.slope});
  } else if (!(p.fixed_point >= ms.kstar / near && p.fixed_point <= ms.kstar * near)) {
    reasons.push_back({.failure = Failure::path_far_from_steady_state, .value = p.fixed_point / ms.kstar});
  }
}

void judge_errors(const EulerErrorStats& g, const CheckOptions& opt, std::vector<Reason>& reasons) {
  if (g.nonfinite > 0) {
    reasons.push_back({.failure = Failure::grid_not_evaluable, .count = g.nonfinite, .of = g.points});
    // The mean and the large count cover finite errors only, so they are not judged once a state
    // is missing from them.
    return;
  }
  if (g.mean_log10 > opt.max_mean_log10)
    reasons.push_back(
        {.failure = Failure::grid_errors_large, .value = g.mean_log10, .limit = opt.max_mean_log10});
  // Exact zeros count in this share though the mean omits them. With 10000 points and a limit of
  // 0.1, 1000 large errors pass and 1001 fail.
  const double share = g.points > 0 ? static_cast<double>(g.large) / static_cast<double>(g.points) : 0.0;
  if (share > opt.max_large_share)
    reasons.push_back({.failure = Failure::grid_errors_often_large,
                       .value = share,
                       .limit = opt.max_large_share,
                       .bound = opt.large_error});
}

}  // namespace

std::optional<Reason> judge_visited_errors(long long missed, long long points, const CheckOptions& opt) {
  const double share = points > 0 ? static_cast<double>(missed) / static_cast<double>(points) : 0.0;
  if (!(share > opt.max_visited_share)) return std::nullopt;
  return Reason{.failure = Failure::simulated_errors_often_large,
                .value = share,
                .limit = opt.max_visited_share,
                .bound = opt.visited_error};
}

std::vector<Reason> judge_continued_errors(const EulerErrorStats& simulated, const EulerErrorStats& grid,
                                           const CheckOptions& opt) {
  std::vector<Reason> reasons;
  const auto typical = [&](const EulerErrorStats& e, double bound, Failure f) {
    // A mean of -3.2 (error 0.00063) exceeds a bound of -3.5 (0.00032).
    if (e.points > 0 && e.mean_log10 > bound)
      reasons.push_back({.failure = f, .value = e.mean_log10, .limit = bound});
  };
  typical(simulated, opt.continued_max_simulated_mean_log10, Failure::simulated_errors_typical);
  typical(grid, opt.continued_max_grid_mean_log10, Failure::grid_errors_typical);
  return reasons;
}

CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const CheckOptions& opt) {
  return check_equilibrium(ms, coef, toolbox::Team(1), opt);
}

CheckSummary check_equilibrium(const model::ModelState& ms, const double* coef, const toolbox::Team& team,
                               const CheckOptions& opt) {
  CheckSummary out;
  EulerErrorTeam ev(ms, coef, team, opt.euler);
  EulerErrorTally tally(opt.large_error);
  for (const EulerError& e : ev.grid(opt.grid)) {
    // A psi or next capital that fails here also leaves the error NaN, so the state counts in the
    // tally's nonfinite as well.
    if (!positive(e.psi) || !positive(e.consumption) || !positive(e.next_capital)) ++out.policy_failures;
    tally.add(e);
  }
  out.grid = tally.stats();
  out.path = deterministic_path(ev.serial(), opt.path);

  if (out.policy_failures > 0)
    out.reasons.push_back(
        {.failure = Failure::policy_not_finite, .count = out.policy_failures, .of = out.grid.points});
  judge_path(ms, out.path, opt.near_steady_state, out.reasons);
  judge_errors(out.grid, opt, out.reasons);
  return out;
}

}  // namespace torvale::diagnostics
