#pragma once
// The least-squares objective as a sum of squares for Gauss-Newton: the
// Euler residual at each node of the integral, weighted by the square root
// of its quadrature weight, so that the squares add up to the integral; and
// their Jacobian, each node's row of derivatives from the fast kernel in
// one pass over its expectation nodes, the nodes spread over the pool's team.
#include "model/eval_pool.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "solvers/levenberg_marquardt.hpp"

namespace torvale::fast {

// m = znodes * knodes residuals (node (i, j) at (i - 1) knodes + j - 1, as
// the integral's trace), n = ncoef. The residuals come from `resid` (the
// default's RESID keeps the minimum the one the quasi-Newton minimiser
// seeks); the Jacobian always from the fast kernel. ms and pool must outlive
// the problem.
solvers::LeastSquaresProblem node_residuals(const model::ModelState& ms, model::EvalPool& pool,
                                            model::ResidualFn resid);

}  // namespace torvale::fast
