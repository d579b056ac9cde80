#pragma once
// The analytic Jacobian of the collocation system: each residual with its
// row of derivatives in one pass over its nodes (fast::residual_row), the
// residuals spread over the pool's team. It takes the place of the 2n system
// evaluations of central differences: its cost grows as the number of
// residuals times the number of coefficients.
#include "model/calling_forms.hpp"
#include "model/eval_pool.hpp"
#include "model/model_state.hpp"

namespace torvale::fast {

// J(r, l) = d residual r / d coefficient l (n x n, column-major) at x; the
// status is the flag of the last residual, as the system's.
model::JacobianFn collocation_jacobian(const model::ModelState& ms, model::EvalPool& pool);

}  // namespace torvale::fast
