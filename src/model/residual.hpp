#pragma once
// Euler-equation residuals of the growth model with irreversible investment.
#include "model/eval_state.hpp"
#include "model/model_state.hpp"

namespace torvale::model {

// Transition probabilities from an arbitrary z onto ms.zgrid (Tauchen's formula), p: nz.
void ARMC1(const ModelState& ms, double z, double* p);

double RESID(const ModelState& ms, EvalState& es, double z, double k);
double PHI1(const ModelState& ms, EvalState& es, double z, double k);  // Markov chain
double PHI2(const ModelState& ms, EvalState& es, double z, double k);  // quadrature, 100 nodes
double PHIZ(const ModelState& ms, EvalState& es, double zprime);
double PHIEPS(const ModelState& ms, EvalState& es, double eps);

}  // namespace torvale::model
