#pragma once
// The solved policy along capital at a few levels of productivity: what the
// report's policy and error figures draw, computed from the coefficients
// alone with the same arithmetic as the simulation and the Euler errors.
#include <vector>

#include "model/model_state.hpp"

namespace torvale::htmlreport {

// The unconditional standard deviation of z, sigma / sqrt(1 - rho^2).
double unconditional_sd(const model::ModelState& ms);

// One slice z = multiple * sigma_z, across an even grid of k on [kmin, kmax].
struct Slice {
  double multiple = 0.0;  // of the unconditional standard deviation
  double z = 0.0;
  std::vector<double> k;
  std::vector<double> consumption;   // c = min(psi^(-1/eta), y); NaN where the policy fails
  std::vector<double> output;        // y = e^z k^alpha
  std::vector<double> next_capital;  // k' = max(y + (1 - delta) k - c, (1 - delta) k)
  // The unit-free Euler error 1 - c~/c: zero where the constraint binds
  // with a non-negative multiplier, NaN where it cannot be evaluated.
  std::vector<double> error;
  std::vector<unsigned char> binding;  // investment is zero
};

// The slices at z = m sigma_z for each m of multiples, each over `points`
// values of k, the ends kmin and kmax included. coef: ms.ncoef coefficients
// in the layout of the basis ms.complete picks.
std::vector<Slice> policy_slices(const model::ModelState& ms, const double* coef,
                                 const std::vector<double>& multiples = {-2.0, 0.0, 2.0}, int points = 201);

}  // namespace torvale::htmlreport
