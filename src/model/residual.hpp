#pragma once
// Euler-equation residuals of the growth model with irreversible investment.
//
// The policy is GETPSI1 or GETPSI2 on es.psicoef, as ms.complete selects.
// RESID, PHI1 and PHI2 set es.zcur and es.kcur; the integrands PHIZ and PHIEPS
// read them and evaluate the current policy again on every call (two policy
// evaluations per node). PHI1 and PHI2 take the part of the integrand that
// depends only on (zcur, kcur) -- the current policy, consumption and k' --
// once per expectation, and next period's policy along z at that k'; their
// values and the flag they leave are those of calling PHIZ or PHIEPS at every
// node. A failed evaluation returns NaN and says so: residual returns the
// failure with the value; RESID and the reference forms, in their calling
// form, leave it in es.errflag.
#include "model/chain_transition.hpp"
#include "model/eval_state.hpp"
#include "model/model_state.hpp"

namespace torvale::model {

// A residual and whether the model flagged its evaluation as failed: the
// policy failed at the state or at a node, or a multiplier came out
// negative. A flagged residual is NaN; a NaN residual need not be flagged
// (coefficients that are not numbers).
struct Residual {
  double value = 0.0;
  bool failed = false;
};

// The residual at (z, k) for es.psicoef.
Residual residual(const ModelState& ms, EvalState& es, double z, double k);
// The same in its calling form: the value, its failure left in es.errflag.
double RESID(const ModelState& ms, EvalState& es, double z, double k);

// Reference forms: the expectation and its integrand one node at a time, as
// the routines of these names have always been written. The program
// evaluates RESID alone; the tests hold its expectations, taken over all
// nodes at once, against these.
//
// Markov-chain expectation; stops at the first NaN grid point.
double PHI1(const ModelState& ms, EvalState& es, double z, double k);
// Quadrature over the innovation on [zmin, zmax] with 100 nodes, the same
// integral as GC_INT1(PHIEPS, (zmin, zmax), 100) bit for bit, taken on the
// node table of es.
double PHI2(const ModelState& ms, EvalState& es, double z, double k);
// g(z') for the state (zcur, kcur).
double PHIZ(const ModelState& ms, EvalState& es, double zprime);
// phi(eps) g(rho zcur + eps), with the normal density of the innovation; pi is
// the DCONST("pi") cached in es, the same double on every call.
double PHIEPS(const ModelState& ms, EvalState& es, double eps);

}  // namespace torvale::model
