#pragma once
// Why a solution fails its checks: one kind per test, with the figures its
// words state, the words of each, and the line for standard error they
// make, with what to try. The equilibrium check, the run's check after its
// simulation and the verification against the global solution each give
// their reasons in this form; a run's outcome keeps them as data.
#include <span>
#include <string>
#include <vector>

namespace torvale::diagnostics {

enum class Failure {
  // The equilibrium check over the grid of the domain (equilibrium_check.hpp).
  policy_not_finite,           // the policy at `count` of `of` grid states
  path_policy_fails,           // the deterministic path, in period `count`
  path_leaves_domain,          // the deterministic path, in period `count`, capital `value` k*
  path_without_fixed_point,    // the deterministic path settles nowhere
  path_unstable,               // the deterministic path's fixed point, slope `value`
  path_far_from_steady_state,  // the deterministic path's fixed point at `value` k*
  grid_not_evaluable,          // the Euler equation at `count` of `of` grid states
  grid_errors_large,           // the grid's mean log10 error `value` above `limit`
  grid_errors_often_large,     // errors above `bound` at a share `value` of the grid, above `limit`
  // After the simulation.
  simulated_errors_often_large,  // errors above `bound` at a share `value` of the simulated states, above
                                 // `limit`
  paths_lost,                    // `count` of `of` paths abandoned (`none_valid`: no path is)
  simulated_errors_typical,      // a continued run: mean log10 `value` at the simulated states above `limit`
  grid_errors_typical,           // a continued run: mean log10 `value` over the domain above `limit`
  // The verification against the global solution (verify/verification.hpp).
  consumption_off_central,  // by `value` at z_sd, k_kstar, in the central region or at its simulated states
  consumption_off_edge,  // by `value` at z_sd, k_kstar, beyond the central region, where `limit` is accepted
  domain_exits,          // capital leaves the domain on a share `value` of the paths, the global's `limit`
  chain_too_coarse,      // the `count`-state chain for rho = `bound`: consumption off the AR(1) model's by
                         // `value`
};

// A reason with its figures; which figures a kind states is written beside it above.
struct Reason {
  Failure failure;
  double value = 0.0;
  double limit = 0.0;
  double bound = 0.0;
  long long count = 0, of = 0;
  bool none_valid = false;
  // Where the largest difference of consumption is, in sd of z and
  // multiples of k*, whether each solution binds there, and the states
  // where only the solution binds and where only the global solution does.
  double z_sd = 0.0, k_kstar = 0.0;
  bool binds = false, global_binds = false;
  long long binds_only = 0, global_binds_only = 0;
};

// Whether the reason is the equilibrium check's, or the verification's.
bool of_equilibrium(Failure f);
bool of_verification(Failure f);

// The words of a reason, without a trailing period.
std::string text(const Reason& r);
std::vector<std::string> texts(std::span<const Reason> reasons);

// Where the checked solution came from: what its line advises.
enum class Origin {
  coefficients,  // ParIni.txt
  search,        // the genetic search
  continued,     // the continuation or the global solution (--start, --accuracy)
};

// The line for standard error (without "torvale: ") of a check that failed,
// empty when nothing did: "check failed: " and the reasons, then what they
// suggest and what to try. The run's own reasons make the line when there are
// any, the verification's otherwise.
std::string check_line(std::span<const Reason> reasons, Origin origin);

}  // namespace torvale::diagnostics
