#include "model/policy.hpp"

#include <cmath>

#include "model/chebyshev_lanes.hpp"
#include "model/chebyshev_sums.hpp"

namespace torvale::model {

namespace cheb = toolbox::cheb;

namespace {

// The policy from its polynomial on basis b at (z, k).
double policy_at(const ModelState& ms, const Basis& b, const double* a, double z, double k, bool& errflag) {
  const double lnk = std::log(k);
  return policy_from_exponent(basis_sum(b, a, z_tilde(ms, z), k_tilde(ms, lnk)), ms.beta, errflag);
}

}  // namespace

double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  return policy_at(ms, Basis::complete_of(ms.degree), a, z, k, errflag);
}

double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  // The vector is read in place: a(i,j) at (i-1)*degree2 + j, the same terms
  // in the same order as CHEBEVAL3 on the copied matrix.
  return policy_at(ms, Basis::tensor(ms.degree1, ms.degree2), a, z, k, errflag);
}

double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  return policy_at(ms, basis_of(ms), a, z, k, errflag);
}

void GETPSI_states(const ModelState& ms, const double* a, int n, const double* z, const double* k,
                   double* psi) {
  bool errflag = false;
  const Basis basis = basis_of(ms);
  const int rows1 = basis.z_polynomials();
  const int rows2 = basis.k_polynomials();
  if (n > kStatesTogether || rows1 < 1 || rows2 < 1 || rows1 > kStatesTableCap || rows2 > kStatesTableCap) {
    for (int i = 0; i < n; ++i) psi[i] = GETPSI(ms, a, z[i], k[i], errflag);
    return;
  }
  // Each state's polynomials as GETPSI fills them, T_r = 2 x T_(r-1) - T_(r-2),
  // one column per state and the states of a row side by side, so that
  // their recurrences overlap; the columns after the n-th are zero.
  static_assert(kStatesTogether <= kPointBlock, "the sums read whole blocks of columns");
  constexpr int S = kPointBlock;
  double x1[S] = {}, x2[S] = {};
  for (int i = 0; i < n; ++i) {
    x1[i] = z_tilde(ms, z[i]);
    x2[i] = k_tilde(ms, std::log(k[i]));
  }
  double t1[kStatesTableCap * S], t2[kStatesTableCap * S];
  const auto rows = [n](const double* x, int count, double* t) {
    for (int i = 0; i < S; ++i) t[i] = i < n ? 1.0 : 0.0;
    if (count > 1)
      for (int i = 0; i < S; ++i) t[S + i] = x[i];
    for (int r = 2; r < count; ++r)
      for (int i = 0; i < S; ++i) t[r * S + i] = cheb::next(x[i], t[(r - 1) * S + i], t[(r - 2) * S + i]);
  };
  rows(x1, rows1, t1);
  rows(x2, rows2, t2);
  double p[S];
  basis_sum_own_points(basis, a, t1, t2, S, n, p);
  for (int i = 0; i < n; ++i) psi[i] = policy_from_exponent(p[i], ms.beta, errflag);
}

PolicyAtK::PolicyAtK(const ModelState& ms, const double* a, double k)
    : ms_(&ms),
      basis_(basis_of(ms)),
      a_(a),
      k_(k),
      lnk_(std::log(k)),
      tabulated_(basis_.k_polynomials() <= cheb::kTableCap) {
  if (tabulated_) cheb::fill(k_tilde(ms, lnk_), basis_.k_polynomials(), tk_);
}

double PolicyAtK::operator()(double z, bool& errflag) const {
  const ModelState& ms = *ms_;
  if (!tabulated_) return GETPSI(ms, a_, z, k_, errflag);
  return policy_from_exponent(basis_sum_t2(basis_, a_, z_tilde(ms, z), tk_), ms.beta, errflag);
}

}  // namespace torvale::model
