#pragma once
// What the solvers see of the model: collocation systems and least-squares
// objectives. Each copies its coefficient argument into es.psicoef.
#include "model/calling_forms.hpp"
#include "model/eval_state.hpp"
#include "model/model_state.hpp"

namespace torvale::model {

void SYS1(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
void SYS2(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
double RSQ(const ModelState& ms, EvalState& es, double z, double k);
double F1(const ModelState& ms, EvalState& es, int n, const double* x);
double F2(const ModelState& ms, EvalState& es, int n, const double* x);
// The largest absolute collocation residual, or -1 when the flag is set after
// the system or any residual is not finite.
double F3(const ModelState& ms, EvalState& es, int n, const double* x);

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

}  // namespace torvale::model
