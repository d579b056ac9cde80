#pragma once
// First-order perturbation of the growth model around its deterministic
// steady state, in logs (log-linearisation), the investment constraint left
// out: consumption c = c* exp(a_z z + a_k (ln k - ln k*)) on the stable
// (saddle) path of the linearised Euler equation and resource constraint.
// The perturbation start fits it into a basis; the global solution starts
// its iteration from it.
#include "model/model_state.hpp"

namespace torvale::model {

struct LogLinearPolicy {
  double kstar = 0.0;  // steady-state capital
  double cstar = 0.0;  // steady-state consumption k*^alpha - delta k*
  double a_z = 0.0;    // d ln c / d z
  double a_k = 0.0;    // d ln c / d ln k
  double b_k = 0.0;    // d ln k' / d ln k on the stable path, inside (-1, 1)

  double consumption(double z, double k) const;
};

// Throws std::invalid_argument when the parameters have no steady state
// (alpha, beta outside (0, 1), delta outside (0, 1], eta not positive) or the
// linearised system no stable root.
LogLinearPolicy log_linearise(const model::ModelState& ms);

}  // namespace torvale::model
