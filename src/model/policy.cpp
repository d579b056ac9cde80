#include "model/policy.hpp"

#include <cmath>

#include "toolbox/chebyshev_lanes.hpp"

namespace torvale::model {

namespace cheb = toolbox::cheb;

namespace {

inline double zmap(const ModelState& ms, double z) { return cheb::map(z, ms.chebbox[0], ms.chebbox[2]); }
inline double kmap(const ModelState& ms, double lnk) { return cheb::map(lnk, ms.chebbox[1], ms.chebbox[3]); }

// Polynomials tabulated in ln k: degree + 1 of them (complete) or degree2 (tensor).
inline int k_table_size(const ModelState& ms) { return ms.complete ? ms.degree + 1 : ms.degree2; }

}  // namespace

double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  const double lnk = std::log(k);
  return policy_from_exponent(cheb::complete(a, ms.degree, zmap(ms, z), kmap(ms, lnk)), ms.beta, errflag);
}

double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  const double lnk = std::log(k);
  // The vector is read in place: a(i,j) at (i-1)*degree2 + j, the same terms
  // in the same order as CHEBEVAL3 on the copied matrix.
  return policy_from_exponent(
      cheb::tensor(a, ms.degree1, ms.degree2, ms.degree2, 1, zmap(ms, z), kmap(ms, lnk)), ms.beta, errflag);
}

double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  return ms.complete ? GETPSI1(ms, a, z, k, errflag) : GETPSI2(ms, a, z, k, errflag);
}

void GETPSI_states(const ModelState& ms, const double* a, int n, const double* z, const double* k,
                   double* psi) {
  bool errflag = false;
  const int rows1 = ms.complete ? ms.degree + 1 : ms.degree1;
  const int rows2 = k_table_size(ms);
  if (n > kStatesTogether || rows1 < 1 || rows2 < 1 || rows1 > kStatesTableCap || rows2 > kStatesTableCap) {
    for (int i = 0; i < n; ++i) psi[i] = GETPSI(ms, a, z[i], k[i], errflag);
    return;
  }
  // Each state's polynomials as GETPSI1 and GETPSI2 fill (or walk) them,
  // T_r = 2 x T_(r-1) - T_(r-2), one column per state and the states of a
  // row side by side, so that their recurrences overlap; the columns after
  // the n-th are zero.
  static_assert(kStatesTogether <= cheb::kPointBlock, "the sums read whole blocks of columns");
  constexpr int S = cheb::kPointBlock;
  double x1[S] = {}, x2[S] = {};
  for (int i = 0; i < n; ++i) {
    x1[i] = zmap(ms, z[i]);
    x2[i] = kmap(ms, std::log(k[i]));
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
  if (ms.complete)
    cheb::complete_own_points(a, ms.degree, t1, t2, S, n, p);
  else
    cheb::tensor_own_points(a, ms.degree1, ms.degree2, t1, t2, S, n, p);
  for (int i = 0; i < n; ++i) psi[i] = policy_from_exponent(p[i], ms.beta, errflag);
}

PolicyAtK::PolicyAtK(const ModelState& ms, const double* a, double k)
    : ms_(&ms), a_(a), k_(k), lnk_(std::log(k)), tabulated_(k_table_size(ms) <= cheb::kTableCap) {
  if (tabulated_) cheb::fill(kmap(ms, lnk_), k_table_size(ms), tk_);
}

double PolicyAtK::operator()(double z, bool& errflag) const {
  const ModelState& ms = *ms_;
  if (!tabulated_) return GETPSI(ms, a_, z, k_, errflag);
  const double p = ms.complete ? cheb::complete_t2(a_, ms.degree, zmap(ms, z), tk_)
                               : cheb::tensor_t2(a_, ms.degree1, ms.degree2, ms.degree2, 1, zmap(ms, z), tk_);
  return policy_from_exponent(p, ms.beta, errflag);
}

}  // namespace torvale::model
