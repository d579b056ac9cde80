#pragma once
// The policy psi(z, k) = beta exp(P(z~, k~)) on the Chebyshev basis.
#include "model/model_state.hpp"
#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::model {

// Complete basis (a in the ln k-major layout). Clears errflag on entry; sets it
// and returns NaN when P > 700 or beta exp(P) <= 0. A NaN P passes both tests.
double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// Tensor basis (a(i,j) at (i-1)*degree2 + j, z-major). Same signals.
double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// GETPSI1 when ms.complete, GETPSI2 otherwise.
double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag);

// The policy of the active basis along z at one fixed k: ln k, its mapping
// and its Chebyshev values are computed once, and each call gives the very
// double, and leaves errflag exactly as, GETPSI(ms, a, z, k, errflag) would.
// The expectations use it for next period's policy, whose k' is the same at
// every node. ms and a must outlive it and not change.
class PolicyAtK {
 public:
  PolicyAtK(const ModelState& ms, const double* a, double k);
  double operator()(double z, bool& errflag) const;

 private:
  const ModelState* ms_;
  const double* a_;
  double k_;
  double lnk_;
  bool tabulated_;                       // false beyond the table: plain GETPSI
  double tk_[toolbox::cheb::kTableCap];  // T_0.. of k~, only the basis' entries written
};

}  // namespace torvale::model
