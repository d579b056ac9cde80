#pragma once
// Central-difference Jacobian and gradient, and the scale rule the solvers share.
#include <cmath>

#include "model/calling_forms.hpp"

namespace torvale::solvers {

// eps^(1/3) with 1/3 taken in single precision (the exact cube root is not used).
inline constexpr double kCentralStep = 6.055452284168465e-06;

// max(|v|, 1), written out so that a NaN gives 1: std::max(std::fabs(v), 1.0)
// would hand the NaN back.
inline double abs_or_one(double v) {
  const double a = std::fabs(v);
  return a > 1.0 ? a : 1.0;
}

// J(i,j) = dfi/dxj, m x n column-major, leading dimension m; 2n evaluations fcn(n, n, .).
// Step |xj| * kCentralStep (kCentralStep for xj = 0); x is not changed.
void CDJAC(int n, int m, const double* x, const model::SystemFn& fcn, double* J);
// grad(j) = dF/dxj; 2n evaluations. Step max(|xj|, 1) * kCentralStep, downward for xj < 0.
void CDGRAD(int n, const double* x, const model::ObjectiveFn& F, double* grad);

}  // namespace torvale::solvers
