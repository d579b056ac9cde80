#pragma once
// What the solvers see of the model: collocation systems and least-squares
// objectives. Each copies its coefficient argument into es.psicoef.
#include "model/calling_forms.hpp"
#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/residual.hpp"

namespace torvale::model {

// The residual routine a system calls: the model's residual, or another of
// its form (the fast kernel's), the failure returned with the value.
using ResidualFn = Residual (*)(const ModelState& ms, EvalState& es, double z, double k);

void SYS1(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
void SYS2(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
// SYS1 or SYS2 as the basis of ms asks, with `resid` for the residuals;
// whether the last residual failed (what the system reports).
bool collocation_residuals(const ModelState& ms, EvalState& es, const double* x, double* f, ResidualFn resid);
double RSQ(const ModelState& ms, EvalState& es, double z, double k, ResidualFn resid = residual);
// RSQ with the residual's failure.
Residual squared_residual(const ModelState& ms, EvalState& es, double z, double k, ResidualFn resid);
double F1(const ModelState& ms, EvalState& es, int n, const double* x);
double F2(const ModelState& ms, EvalState& es, int n, const double* x);
// The largest absolute collocation residual, or -1 when the flag is set after
// the system or any residual is not finite.
double F3(const ModelState& ms, EvalState& es, int n, const double* x, ResidualFn resid = residual);
// F3's value from the n residuals r of a system and the flag its evaluation left.
double largest_residual(int n, const double* r, bool flag);
// F3 and F2_untraced with the status of their last residual, as values.
ObjectiveValue collocation_fitness(const ModelState& ms, EvalState& es, int n, const double* x,
                                   ResidualFn resid);
ObjectiveValue least_squares_fitness(const ModelState& ms, EvalState& es, int n, const double* x,
                                     ResidualFn resid);

// The calling forms over one evaluation state (which must outlive them); the
// status each reports is es.errflag as the evaluation left it.
// SYS1 on the complete basis, SYS2 on the tensor basis.
SystemFn collocation_system(const ModelState& ms, EvalState& es);
// F1.
ObjectiveFn least_squares_objective(const ModelState& ms, EvalState& es);
// The fitness of the genetic search: F2 on the least-squares path, F3 on the collocation path.
ObjectiveFn search_fitness(const ModelState& ms, EvalState& es);

// Zeros of the Chebyshev polynomial of degree m mapped onto [lo, hi], largest first.
void collocation_nodes(int m, double lo, double hi, double* nodes);

// The state (z[r], k[r]) of each of the ncoef collocation residuals, in the
// order in which SYS1 (complete basis) or SYS2 fills f.
void collocation_states(const ModelState& ms, double* z, double* k);

// F2 without the trace file: the integral of RSQ over the grid of the
// least-squares integral with its values kept in es.grid (node (i, j) at
// (i - 1) knodes + j - 1, up to the first NaN), -1 when it is not a number.
double F2_untraced(const ModelState& ms, EvalState& es, int n, const double* x, ResidualFn resid = residual);
// Rewrites the trace file from the values F2_untraced kept in es.grid, as F2 would have.
void trace_grid(const ModelState& ms, const EvalState& es);

}  // namespace torvale::model
