#pragma once
// The calling forms of systems.hpp over a pool of evaluation states, their
// work spread over the pool's team: the residuals of a collocation system,
// the nodes of the least-squares integral, the points of a batch. Each gives
// the values and the status of its one-state form bit for bit, and leaves
// the trace file as that form would (written afterwards, in node order).
#include "model/calling_forms.hpp"
#include "model/eval_pool.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"

namespace torvale::model {

// Each form calls `resid` for the residuals (the model's unless another routine of
// its calling form is given).
//
// SYS1 or SYS2, one residual per index of the team's loop; the status is the
// flag of the last residual.
SystemFn collocation_system(const ModelState& ms, EvalPool& pool, ResidualFn resid = residual);
// Whole systems, one point per index (for the Jacobian's 2n points).
SystemBatchFn collocation_batch(const ModelState& ms, EvalPool& pool, ResidualFn resid = residual);
// F1, one node of the integral per index.
ObjectiveFn least_squares_objective(const ModelState& ms, EvalPool& pool, ResidualFn resid = residual);
// The search's fitness (F2 or F3), spread over nodes or residuals.
ObjectiveFn search_fitness(const ModelState& ms, EvalPool& pool, ResidualFn resid = residual);
// The fitness at a generation's children, one child per index; F2's trace
// is that of the last child.
ObjectiveBatchFn search_fitness_batch(const ModelState& ms, EvalPool& pool, ResidualFn resid = residual);

}  // namespace torvale::model
