#pragma once
// First-order perturbation of the growth model around its deterministic
// steady state, in logs (log-linearisation), the investment constraint left
// out: consumption c = c* exp(a_z z + a_k (ln k - ln k*)) on the stable
// (saddle) path of the linearised Euler equation and resource constraint.
// The policy exponent P = ln(psi/beta) = -eta ln c - ln beta is then linear in
// z and ln k and lies exactly in the span of T_0, T_1(z~) and T_1(k~).
#include <vector>

#include "model/log_linear.hpp"
#include "model/model_state.hpp"
#include "start/coefficient_map.hpp"

namespace torvale::start {

using model::log_linearise;
using model::LogLinearPolicy;

// The coefficients of P in the basis of ms on its Chebyshev box: the constant
// and the two degree-1 terms, every other coefficient zero.
std::vector<double> perturbation_start(const model::ModelState& ms);

}  // namespace torvale::start
