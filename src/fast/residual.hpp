#pragma once
// The Euler residual by the fast kernel, and its derivative with respect to
// every coefficient in the same pass over the nodes.
//
// The same equations as model::RESID, computed in another order: the
// policy's sums regrouped (the ln k' part of next period's polynomial formed
// once per residual, leaving one short sum per node), e^x from SLEEF across
// the nodes, one e^x per node where the constraint is slack (the binding
// test compares logarithms; u'(c') = psi' there), and the quadrature's
// constants folded into one weight per node. Each value agrees with RESID to
// about 1e-12 relative, not to the bit; it is the same on every processor and
// at any number of threads (every sum has a fixed order).
#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/residual.hpp"

namespace torvale::fast {

// Whether the kernel can take the basis of ms: at most 256 polynomials in
// each variable (far beyond any practical basis).
bool fits(const model::ModelState& ms);

// The residual at (z, k) for es.psicoef, NaN and failed when the policy
// fails at the state or at a node (or its multiplier is negative).
model::Residual residual(const model::ModelState& ms, model::EvalState& es, double z, double k);
// RESID's calling form: the value, its failure left in es.errflag.
double RESID(const model::ModelState& ms, model::EvalState& es, double z, double k);

// The same residual, and in row[l] (ncoef) its derivative with respect to
// coefficient l: the policy now, next capital through consumption (unless
// the constraint binds now), and at each node next period's policy, its
// marginal utility and return (on the binding branch, all output consumed).
// A failed residual leaves NaN in the row.
model::Residual residual_row(const model::ModelState& ms, model::EvalState& es, double z, double k,
                             double* row);

}  // namespace torvale::fast
