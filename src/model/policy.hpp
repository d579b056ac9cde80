#pragma once
// The policy psi(z, k) = beta exp(P(z~, k~)) on the Chebyshev basis.
#include "model/model_state.hpp"

namespace torvale::model {

// Complete basis (a in the ln k-major layout). Clears errflag on entry; sets it
// and returns NaN when P > 700 or beta exp(P) <= 0. A NaN P passes both tests.
double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// Tensor basis (a(i,j) at (i-1)*degree2 + j, z-major). Same signals.
double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// GETPSI1 when ms.complete, GETPSI2 otherwise.
double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag);

}  // namespace torvale::model
