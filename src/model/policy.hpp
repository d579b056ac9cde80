#pragma once
// The policy psi(z, k) = beta exp(P(z~, k~)) on the Chebyshev basis.
#include <cmath>
#include <limits>

#include "model/basis.hpp"
#include "model/model_state.hpp"
#include "toolbox/chebyshev.hpp"
#include "toolbox/libm.hpp"

namespace torvale::model {

// Complete basis (a in the ln k-major layout). Clears errflag on entry; sets it
// and returns NaN when P > 700 or beta exp(P) <= 0. A NaN P passes both tests.
double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// Tensor basis (a(i,j) at (i-1)*degree2 + j, z-major). Same signals.
double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// GETPSI1 when ms.complete, GETPSI2 otherwise.
double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag);
// GETPSI at n states at once, each the very double GETPSI gives there (the
// errflags are not kept: a NaN says the policy failed). Up to
// kStatesTogether states with at most kStatesTableCap polynomials in a
// variable have their sums formed side by side, in vector lanes; others
// are evaluated one by one.
inline constexpr int kStatesTogether = 8;
inline constexpr int kStatesTableCap = 64;
void GETPSI_states(const ModelState& ms, const double* a, int n, const double* z, const double* k,
                   double* psi);

// The largest exponent P the policy takes: beyond it the policy fails. The
// cap lies safely below the point (about 709.78) where exp overflows.
inline constexpr double kMaxExponent = 700.0;

// beta exp(p) from the polynomial's value p, with the signals of GETPSI1 and
// GETPSI2 (which end in it): errflag cleared, then set with NaN for
// p > kMaxExponent or beta exp(p) <= 0. A NaN p passes both tests.
inline double policy_from_exponent(double p, double beta, bool& errflag) {
  errflag = false;
  if (p > kMaxExponent) {
    errflag = true;
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double v = toolbox::libm::exp(p) * beta;
  if (v <= 0.0) {  // exp(p) * beta underflowed to zero
    errflag = true;
    return std::numeric_limits<double>::quiet_NaN();
  }
  return v;  // a NaN p fails neither test and comes back as NaN, flag clear
}

// The policy of the active basis along z at one fixed k: ln k, its mapping
// and its Chebyshev values are computed once, and each call gives the very
// double, and leaves errflag exactly as, GETPSI(ms, a, z, k, errflag) would.
// The expectations use it for next period's policy, whose k' is the same at
// every node. ms and a must outlive it and not change.
class PolicyAtK {
 public:
  PolicyAtK(const ModelState& ms, const double* a, double k);
  double operator()(double z, bool& errflag) const;
  // T_0.. of k~ as the evaluations use them (degree + 1 entries on the
  // complete basis, degree2 on the tensor basis); null beyond the table.
  const double* k_table() const { return tabulated_ ? tk_ : nullptr; }

 private:
  const ModelState* ms_;
  Basis basis_;
  const double* a_;
  double k_;
  double lnk_;
  bool tabulated_;                       // false beyond the table: plain GETPSI
  double tk_[toolbox::cheb::kTableCap];  // T_0.. of k~, only the basis' entries written
};

}  // namespace torvale::model
