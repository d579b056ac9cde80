// The reasons a check fails as data, and the line they make: the run's own
// reasons say what they suggest and what to try from where the solution
// came; the verification's alone give its advice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/check_reasons.hpp"

namespace torvale::diagnostics {
namespace {

// value is capital as a fraction of its steady state and count is the period in which the path
// leaves.
const Reason kLeaves{.failure = Failure::path_leaves_domain, .value = 0.18, .count = 21};
// value is the share of simulated states whose error exceeds bound, and limit is the share
// accepted: 0.1 against 0.01 reads "10.0 %" with "limit 1.0 %".
const Reason kMissed{
    .failure = Failure::simulated_errors_often_large, .value = 0.1, .limit = 0.01, .bound = 0.01};
const Reason kLost{.failure = Failure::paths_lost, .count = 12, .of = 1000};
// The place is given in relative units: z in standard deviations, capital as a multiple of k*.
const Reason kCentral{
    .failure = Failure::consumption_off_central, .value = 0.0123, .z_sd = -1.8, .k_kstar = 0.55};
// limit carries the global solution's own share of exits, so 0.01 appears as the "1.0 %" it is
// compared with.
const Reason kExits{.failure = Failure::domain_exits, .value = 0.125, .limit = 0.01};
// count is the number of states in the chain and bound is rho.
const Reason kChain{.failure = Failure::chain_too_coarse, .value = 0.02, .bound = 0.99, .count = 3};

TEST(CheckReasons, EachReasonSaysItsFigures) {
  const std::vector<std::pair<Reason, std::string>> cases = {
      {kLeaves,
       "the deterministic path from the steady state leaves the domain in period 21 (capital 0.18 of its "
       "steady "
       "state)"},
      {kMissed, "the Euler-equation errors exceed 1.0 % at 10.0 % of the simulated states (limit 1.0 %)"},
      {{.failure = Failure::paths_lost, .count = 1000, .of = 1000, .none_valid = true},
       "the simulation abandoned 1000 of 1000 paths at a policy value that is not a number, no path is "
       "valid"},
      {{.failure = Failure::grid_errors_typical, .value = -2.17, .limit = -2.5},
       "the Euler-equation errors over the domain are typically 10^-2.17, above 10^-2.50, so consumption may "
       "be "
       "off by a percent or more"},
      {{.failure = Failure::consumption_off_edge,
        .value = 0.031,
        .limit = 0.02,
        .z_sd = 2.4,
        .k_kstar = 1.6,
        .binds = true,
        .binds_only = 1},
       "consumption differs from the global solution by 3.1 % at z = 2.4 sd, k = 1.6 k* (the solution binds "
       "there, "
       "the global solution invests), outside the central region, where up to 2 % is accepted; the solution "
       "binds "
       "at 1 state where the global solution invests"},
      {kExits,
       "capital leaves the domain on 12.5 % of the paths, where the global solution's leaves it on 1.0 %"},
      {kChain,
       "the 3-state chain is too coarse for rho = 0.99: consumption differs from the AR(1) model's by 2 %"},
  };
  for (const auto& [reason, words] : cases) EXPECT_EQ(text(reason), words);
}

// The expected lines are built from text() itself, so this test pins only what check_line() adds:
// the prefix, the "; " between reasons, the diagnosis and the advice. Rewording a single reason
// breaks the test above, not this one.
TEST(CheckReasons, TheLineSaysWhatTheReasonsSuggestAndWhatToTry) {
  const std::string leaves = text(kLeaves), missed = text(kMissed), lost = text(kLost);
  const std::string central = text(kCentral), exits = text(kExits), chain = text(kChain);
  struct Case {
    std::vector<Reason> reasons;
    Origin origin;
    std::string line;
  };
  // The same reason is tried with different origins because the advice depends on them: a search
  // is told to try another --seed, given coefficients to try other starting ones. When a path
  // leaves the domain and others are lost, the spurious-root diagnosis replaces the one for lost
  // paths. Among the verification's reasons, the central difference and the chain each add their
  // advice, but exits listed after a coarse chain add none. An empty list gives an empty line.
  const Case cases[] = {
      {{}, Origin::search, ""},
      {{kLeaves},
       Origin::search,
       "check failed: " + leaves +
           "; the solution is likely a spurious root, not the equilibrium: try another --seed, or --start "
           "perturbation"},
      {{kLeaves, kLost},
       Origin::coefficients,
       "check failed: " + leaves + "; " + lost +
           "; the solution is likely a spurious root, not the equilibrium: try other starting coefficients, "
           "or "
           "--start perturbation"},
      {{kLost},
       Origin::coefficients,
       "check failed: " + lost +
           "; the policy cannot be evaluated where the simulated economy goes: try other starting "
           "coefficients, "
           "or --start perturbation"},
      {{kMissed},
       Origin::search,
       "check failed: " + missed +
           "; the basis does not follow the policy closely where the simulated economy goes: try a larger "
           "basis, "
           "other starting values, or --start perturbation"},
      {{kMissed},
       Origin::continued,
       "check failed: " + missed +
           "; the basis does not follow the policy closely where the simulated economy goes: try another "
           "basis, a "
           "wider domain (size, --kdomain), or --start from a nearby solution"},
      // The run's own reasons make the line; the verification's stay in the list.
      {{kMissed, kCentral},
       Origin::coefficients,
       "check failed: " + missed +
           "; the basis does not follow the policy closely where the simulated economy goes: try a larger "
           "basis, "
           "other starting values, or --start perturbation"},
      {{kCentral, kChain},
       Origin::coefficients,
       "check failed: " + central + "; " + chain +
           "; try a larger basis or --kdomain auto; use more states (nz) or quadrature"},
      {{kExits}, Origin::continued, "check failed: " + exits + "; try a larger basis or --kdomain auto"},
      {{kChain, kExits},
       Origin::coefficients,
       "check failed: " + chain + "; " + exits + "; use more states (nz) or quadrature"},
  };
  // The order of the reasons matters, as check_line() prints them in the order of the list.
  for (const Case& c : cases) EXPECT_EQ(check_line(c.reasons, c.origin), c.line);
}

}  // namespace
}  // namespace torvale::diagnostics
