#pragma once
// Central-difference Jacobian and gradient.
#include "model/calling_forms.hpp"

namespace torvale::solvers {

// eps^(1/3) with 1/3 taken in single precision (the exact cube root is not used).
inline constexpr double kCentralStep = 6.055452284168465e-06;

// J(i,j) = dfi/dxj, m x n column-major, leading dimension m; 2n evaluations fcn(n, n, .).
void CDJAC(int n, int m, const double* x, const model::SystemFn& fcn, double* J);
// grad(j) = dF/dxj; 2n evaluations.
void CDGRAD(int n, const double* x, const model::ObjectiveFn& F, double* grad);

}  // namespace torvale::solvers
