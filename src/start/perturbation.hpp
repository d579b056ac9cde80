#pragma once
// First-order perturbation of the growth model around its deterministic
// steady state, in logs (log-linearisation), the investment constraint left
// out: consumption c = c* exp(a_z z + a_k (ln k - ln k*)) on the stable
// (saddle) path of the linearised Euler equation and resource constraint.
// The policy exponent P = ln(psi/beta) = -eta ln c - ln beta is then linear in
// z and ln k and lies exactly in the span of T_0, T_1(z~) and T_1(k~).
#include <vector>

#include "model/model_state.hpp"
#include "start/coefficient_map.hpp"

namespace torvale::start {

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

// The coefficients of P in the basis of ms on its Chebyshev box: the constant
// and the two degree-1 terms, every other coefficient zero.
std::vector<double> perturbation_start(const model::ModelState& ms);

}  // namespace torvale::start
