#pragma once
// What the solvers see of the model: collocation systems and least-squares
// objectives. Each copies its coefficient argument into es.psicoef.
#include "model/eval_state.hpp"
#include "model/model_state.hpp"

namespace torvale::model {

void SYS1(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
void SYS2(const ModelState& ms, EvalState& es, int m, int n, const double* x, double* f);
double RSQ(const ModelState& ms, EvalState& es, double z, double k);
double F1(const ModelState& ms, EvalState& es, int n, const double* x);
double F2(const ModelState& ms, EvalState& es, int n, const double* x);
double F3(const ModelState& ms, EvalState& es, int n, const double* x);

// Zeros of the Chebyshev polynomial of degree m mapped onto [lo, hi], largest first.
void collocation_nodes(int m, double lo, double hi, double* nodes);

}  // namespace torvale::model
