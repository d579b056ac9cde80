/*
 * Turns failed checks, given as Reason records, into words. text picks a sentence by the reason's
 * kind and fills in the figures that kind uses, while small helpers settle units and decimals.
 * check_line sorts the sentences into the run's own and the verification's, lets the first group
 * displace the second, and adds a diagnosis and advice. The sorting rests on of_verification and
 * the diagnosis on of_equilibrium, and both depend on the order of the Failure enumerators.
 */
#include "diagnostics/check_reasons.hpp"

#include <algorithm>
#include <cstdio>

#include "toolbox/printf_text.hpp"

namespace torvale::diagnostics {

namespace {

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A share as the check's limits are written: "1.0 %", "0.25 %".
std::string percent(double share) { return fixed(100.0 * share, share < 0.01 ? 2 : 1) + " %"; }

// A difference of consumption as the verification writes it: "0.63 %".
std::string difference(double v) { return toolbox::printf_text("%.2g %%", 100.0 * v); }

std::string count_of(long long n, long long of) { return std::to_string(n) + " of " + std::to_string(of); }

std::string where(const Reason& r) {
  return "z = " + toolbox::printf_text("%.2g", r.z_sd) +
         " sd, k = " + toolbox::printf_text("%.2g", r.k_kstar) + " k*";
}

// Speaks only of the state where the difference is largest, and is empty when both solutions bind
// or both invest there.
std::string binding(const Reason& r) {
  if (r.binds == r.global_binds) return "";
  return r.binds ? " (the solution binds there, the global solution invests)"
                 : " (the global solution binds there, the solution invests)";
}

// Each part brings its own leading "; ", so the result can be appended as it is, and it is empty
// when both counts are zero. Counts of 3 and 1 give "3 states" and "1 state".
std::string binding_apart(const Reason& r) {
  const auto states = [](long long n) { return std::to_string(n) + (n == 1 ? " state" : " states"); };
  std::string s;
  if (r.binds_only > 0)
    s += "; the solution binds at " + states(r.binds_only) + " where the global solution invests";
  if (r.global_binds_only > 0)
    s += "; the global solution binds at " + states(r.global_binds_only) + " where the solution invests";
  return s;
}

// value and limit are already base-10 logarithms and are printed as exponents: -1.85 against -2
// reads "typically 10^-1.85, above 10^-2.00". The parameter hides the function where inside this
// body.
std::string typically(const char* where, const Reason& r) {
  return std::string("the Euler-equation errors ") + where + " are typically 10^" + fixed(r.value, 2) +
         ", above 10^" + fixed(r.limit, 2) + ", so consumption may be off by a percent or more";
}

const char* const kPath = "the deterministic path from the steady state";
const char* const kLargerBasis = "try a larger basis or --kdomain auto";
const char* const kMoreStates = "use more states (nz) or quadrature";

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string s;
  for (std::size_t i = 0; i < parts.size(); ++i) s += (i > 0 ? between : "") + parts[i];
  return s;
}

}  // namespace

// Decided by position: the equilibrium check's kinds must stay first in Failure, with
// grid_errors_often_large the last of them. Any kind inserted above it would be diagnosed as a
// spurious root.
bool of_equilibrium(Failure f) { return f <= Failure::grid_errors_often_large; }

// Open at the end, so a kind appended to Failure counts as the verification's. The four kinds
// between the two groups belong to neither.
bool of_verification(Failure f) { return f >= Failure::consumption_off_central; }

// count, value, limit and bound change meaning with the kind, so each case has to agree with the
// note beside its enumerator. The switch has no default, which lets a compiler that warns about
// unhandled enumerators point out a new kind.
std::string text(const Reason& r) {
  switch (r.failure) {
    case Failure::policy_not_finite:
      return "the policy is not finite and positive at " + count_of(r.count, r.of) + " grid states";
    case Failure::path_policy_fails:
      return std::string(kPath) + " cannot be followed: the policy fails in period " +
             std::to_string(r.count);
    case Failure::path_leaves_domain:
      return std::string(kPath) + " leaves the domain in period " + std::to_string(r.count) + " (capital " +
             fixed(r.value, 2) + " of its steady state)";
    case Failure::path_without_fixed_point:
      return std::string(kPath) + " settles at no fixed point of capital";
    case Failure::path_unstable:
      return std::string(kPath) + " ends at an unstable fixed point of capital (slope " + fixed(r.value, 3) +
             ")";
    case Failure::path_far_from_steady_state:
      return std::string(kPath) + " settles at " + fixed(r.value, 2) + " of the steady state, far from it";
    case Failure::grid_not_evaluable:
      return "the Euler equation cannot be evaluated at " + count_of(r.count, r.of) + " grid states";
    case Failure::grid_errors_large:
      return "the Euler-equation errors off the nodes are large across the domain (mean log10 " +
             fixed(r.value, 2) + ", limit " + fixed(r.limit, 2) + ")";
    case Failure::grid_errors_often_large:
      return "the Euler-equation errors off the nodes exceed " + percent(r.bound) + " at " +
             percent(r.value) + " of the grid states (limit " + percent(r.limit) + ")";
    // All three figures are shares: bound 0.01, value 0.083 and limit 0.05 give "exceed 1.0 % at
    // 8.3 % of the simulated states (limit 5.0 %)".
    case Failure::simulated_errors_often_large:
      return "the Euler-equation errors exceed " + percent(r.bound) + " at " + percent(r.value) +
             " of the simulated states (limit " + percent(r.limit) + ")";
    case Failure::paths_lost:
      return "the simulation abandoned " + count_of(r.count, r.of) +
             " paths at a policy value that is not a number" + (r.none_valid ? ", no path is valid" : "");
    case Failure::simulated_errors_typical:
      return typically("at the simulated states", r);
    case Failure::grid_errors_typical:
      return typically("over the domain", r);
    case Failure::consumption_off_central:
      return "consumption differs from the global solution by " + difference(r.value) + " at " + where(r) +
             binding(r) + binding_apart(r);
    case Failure::consumption_off_edge:
      return "consumption differs from the global solution by " + difference(r.value) + " at " + where(r) +
             binding(r) + ", outside the central region, where up to " + difference(r.limit) +
             " is accepted" + binding_apart(r);
    // limit holds the global solution's share here, not a threshold. Both shares get one decimal
    // at any size, so 0.004 reads "0.4 %" where percent would write "0.40 %".
    case Failure::domain_exits:
      return "capital leaves the domain on " + toolbox::printf_text("%.1f %%", 100.0 * r.value) +
             " of the paths, where the global solution's leaves it on " +
             toolbox::printf_text("%.1f %%", 100.0 * r.limit);
    case Failure::chain_too_coarse:
      return "the " + std::to_string(r.count) +
             "-state chain is too coarse for rho = " + toolbox::printf_text("%g", r.bound) +
             ": consumption differs from the AR(1) model's by " + difference(r.value);
  }
  return {};
}

// Keeps the order given and includes the verification's reasons, which check_line leaves out when
// the run has its own.
std::vector<std::string> texts(std::span<const Reason> reasons) {
  std::vector<std::string> out;
  out.reserve(reasons.size());
  for (const Reason& r : reasons) out.push_back(text(r));
  return out;
}

std::string check_line(std::span<const Reason> reasons, Origin origin) {
  const auto any = [&](auto pred) { return std::any_of(reasons.begin(), reasons.end(), pred); };
  const auto is = [](Failure f) { return [f](const Reason& r) { return r.failure == f; }; };
  std::vector<std::string> own, verification;
  for (const Reason& r : reasons) (of_verification(r.failure) ? verification : own).push_back(text(r));
  if (own.empty() && verification.empty()) return {};
  if (own.empty()) {
    // What the differences from the global solution suggest; the domain's
    // exits alone suggest what a difference would.
    std::vector<std::string> advice;
    if (any(is(Failure::consumption_off_central)) || any(is(Failure::consumption_off_edge)))
      advice.emplace_back(kLargerBasis);
    if (any(is(Failure::chain_too_coarse))) advice.emplace_back(kMoreStates);
    if (advice.empty()) advice.emplace_back(kLargerBasis);
    return "check failed: " + joined(verification, "; ") + "; " + joined(advice, "; ");
  }
  // The verification's sentences are not used from here on. An equilibrium reason outranks lost
  // paths, so a solution with both is called a spurious root.
  const bool equilibrium = any([](const Reason& r) { return of_equilibrium(r.failure); });
  const bool lost = any(is(Failure::paths_lost));
  std::string line = "check failed: " + joined(own, "; ");
  if (equilibrium)
    line += "; the solution is likely a spurious root, not the equilibrium";
  else if (lost)
    line += "; the policy cannot be evaluated where the simulated economy goes";
  else
    line += "; the basis does not follow the policy closely where the simulated economy goes";
  // A continued run gets the same advice whatever failed. For the other origins a larger basis is
  // suggested only when there is neither an equilibrium reason nor a lost path; lost paths after a
  // search, for example, give "try another --seed, or --start perturbation".
  if (origin == Origin::continued)
    line += ": try another basis, a wider domain (size, --kdomain), or --start from a nearby solution";
  else if (!equilibrium && !lost)
    line += ": try a larger basis, other starting values, or --start perturbation";
  else
    line += origin == Origin::search ? ": try another --seed, or --start perturbation"
                                     : ": try other starting coefficients, or --start perturbation";
  return line;
}

}  // namespace torvale::diagnostics
