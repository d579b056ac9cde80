/*
 * Judges a solved policy by running it over a grid and along the path without shocks, and puts
 * each failure into words. check_equilibrium fills one summary: the grid's states go through a
 * tally, the path follows on a single evaluator, and the judges then read those results and append
 * to one list of texts. The solution passes when that list is empty. judge_visited_errors works
 * apart from this, on counts its caller made from simulated states.
 */
#include "diagnostics/equilibrium_check.hpp"

#include <cmath>
#include <cstdio>

namespace torvale::diagnostics {

namespace {

// NaN fails the comparison and infinity the second test.
bool positive(double v) { return v > 0.0 && std::isfinite(v); }

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Small shares get a second decimal: 0.004 gives "0.40 %", 0.1 gives "10.0 %".
std::string percent(double share) { return fixed(100.0 * share, share < 0.01 ? 2 : 1) + " %"; }

std::string count_of(long long n, long long of) { return std::to_string(n) + " of " + std::to_string(of); }

// Adds at most one text, for the first thing that went wrong. The policy failure is tested first
// because it sets left_at too and would otherwise read as leaving the domain.
void judge_path(const model::ModelState& ms, const DeterministicPath& p, double near,
                std::vector<std::string>& failed) {
  const std::string from = "the deterministic path from the steady state";
  if (p.policy_failed) {
    failed.push_back(from + " cannot be followed: the policy fails in period " + std::to_string(p.left_at));
  } else if (p.left_at > 0) {
    failed.push_back(from + " leaves the domain in period " + std::to_string(p.left_at) + " (capital " +
                     fixed(p.last / ms.kstar, 2) + " of its steady state)");
  } else if (std::isnan(p.fixed_point)) {
    failed.push_back(from + " settles at no fixed point of capital");
  } else if (!(std::fabs(p.slope) < 1.0)) {
    // The negated test above also brings a NaN slope here.
    failed.push_back(from + " ends at an unstable fixed point of capital (slope " + fixed(p.slope, 3) + ")");
  } else if (!(p.fixed_point >= ms.kstar / near && p.fixed_point <= ms.kstar * near)) {
    // The band is symmetric in ratio: near = 1.5 accepts 0.67 to 1.5 times the steady state.
    failed.push_back(from + " settles at " + fixed(p.fixed_point / ms.kstar, 2) +
                     " of the steady state, far from it");
  }
}

void judge_errors(const EulerErrorStats& g, const CheckOptions& opt, std::vector<std::string>& failed) {
  if (g.nonfinite > 0) {
    failed.push_back("the Euler equation cannot be evaluated at " + count_of(g.nonfinite, g.points) +
                     " grid states");
    // The mean covers finite errors only, so it is not judged when some states have none.
    return;
  }
  if (g.mean_log10 > opt.max_mean_log10)
    failed.push_back("the Euler-equation errors off the nodes are large across the domain (mean log10 " +
                     fixed(g.mean_log10, 2) + ", limit " + fixed(opt.max_mean_log10, 2) + ")");
  // The share is of all points, zero errors included: 30 large errors among 200 states give 0.15,
  // which fails a limit of 0.1.
  const double share = g.points > 0 ? static_cast<double>(g.large) / static_cast<double>(g.points) : 0.0;
  if (share > opt.max_large_share)
    failed.push_back("the Euler-equation errors off the nodes exceed " + percent(opt.large_error) + " at " +
                     percent(share) + " of the grid states (limit " + percent(opt.max_large_share) + ")");
}

}  // namespace

std::string judge_visited_errors(long long missed, long long points, const CheckOptions& opt) {
  // No points count as a share of zero and pass. With a limit of 0.01, 1 of 100 still passes and 2
  // of 100 fail.
  const double share = points > 0 ? static_cast<double>(missed) / static_cast<double>(points) : 0.0;
  if (!(share > opt.max_visited_share)) return {};
  return "the Euler-equation errors exceed " + percent(opt.visited_error) + " at " + percent(share) +
         " of the simulated states (limit " + percent(opt.max_visited_share) + ")";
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
    // A state counts once however many of its three values fail. It still enters the tally, so
    // grid.points stays the count of all states.
    if (!positive(e.psi) || !positive(e.consumption) || !positive(e.next_capital)) ++out.policy_failures;
    tally.add(e);
  }
  out.grid = tally.stats();
  // Each period starts from the capital of the one before, so this part cannot be spread over the
  // team.
  out.path = deterministic_path(ev.serial(), opt.path);

  if (out.policy_failures > 0)
    out.failed.push_back("the policy is not finite and positive at " +
                         count_of(out.policy_failures, out.grid.points) + " grid states");
  judge_path(ms, out.path, opt.near_steady_state, out.failed);
  judge_errors(out.grid, opt, out.failed);
  out.passed = out.failed.empty();
  return out;
}

}  // namespace torvale::diagnostics
