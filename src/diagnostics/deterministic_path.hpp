#pragma once
// The economy without shocks under a solved policy: capital from the steady
// state k* at z = 0, period after period, and the fixed point it settles at.
#include <limits>

#include "diagnostics/euler_errors.hpp"

namespace torvale::diagnostics {

struct DeterministicPathOptions {
  int periods = 1000;                    // periods followed from k*
  double step_tolerance = 1e-12;         // |k(t+1) - k(t)| / k* below this: settled early
  double fixed_point_tolerance = 1e-10;  // |k'(k) - k| / k* at an accepted fixed point
  int newton_steps = 50;                 // refinement steps of the fixed point
};

struct DeterministicPath {
  // Period (1-based) in which capital first left [kmin, kmax], or in which
  // the policy could not be evaluated; 0 when the path stayed inside.
  int left_at = 0;
  bool policy_failed = false;                              // the path ended because the policy failed
  double last = std::numeric_limits<double>::quiet_NaN();  // capital in the last period followed
  // The fixed point of k -> k'(0, k) found from there (NaN when the path
  // left or no fixed point was found), and the slope of the map at it.
  double fixed_point = std::numeric_limits<double>::quiet_NaN();
  double slope = std::numeric_limits<double>::quiet_NaN();
};

// ev supplies the policy (EulerErrorEvaluator::policy); its model's kstar,
// kmin and kmax bound the path.
DeterministicPath deterministic_path(const EulerErrorEvaluator& ev, const DeterministicPathOptions& opt = {});

}  // namespace torvale::diagnostics
