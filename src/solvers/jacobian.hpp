#pragma once
// Central-difference Jacobian and gradient.
#include "model/calling_forms.hpp"

namespace torvale::solvers {

// eps^(1/3) with 1/3 taken in single precision (the exact cube root is not used).
inline constexpr double kCentralStep = 6.055452284168465e-06;

// A component below this share of the vector's largest |x| is negligible
// against it: its own magnitude would give a step lost to the rounding of
// sums of the size of the largest.
inline constexpr double kNegligible = 1e-8;

// J(i,j) = dfi/dxj, m x n column-major, leading dimension m; 2n evaluations fcn(n, n, .).
// Step |xj| * kCentralStep (kCentralStep for xj = 0), but at least
// kNegligible * max|x| * kCentralStep, as if xj were of that size (Dennis and
// Schnabel's typical size); x is not changed. The
// columns are all formed whatever an evaluation reports; the status returned
// is that of the last evaluation.
model::EvalStatus CDJAC(int n, int m, const double* x, const model::SystemFn& fcn, double* J);
// The same with the 2n points handed to a batch at once (in the order the
// columns take them: x + h_j e_j, then x - h_j e_j, for j = 1..n), which
// gives the same J and status whatever the batch spreads over threads.
model::EvalStatus CDJAC(int n, int m, const double* x, const model::SystemBatchFn& batch, double* J);
// grad(j) = dF/dxj; 2n evaluations, whose failure flags are not looked at.
// Step max(|xj|, 1) * kCentralStep, downward for xj < 0.
void CDGRAD(int n, const double* x, const model::ObjectiveFn& F, double* grad);

}  // namespace torvale::solvers
