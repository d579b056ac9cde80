#include "model/policy.hpp"

#include <cmath>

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

void GETPSI_pair(const ModelState& ms, const double* a, double za, double ka, double zb, double kb, double& psia,
                 double& psib) {
  bool errflag = false;
  if (k_table_size(ms) > cheb::kTableCap) {
    psia = GETPSI(ms, a, za, ka, errflag);
    psib = GETPSI(ms, a, zb, kb, errflag);
    return;
  }
  // As GETPSI1 and GETPSI2 through cheb::complete and cheb::tensor: the ln k
  // polynomials tabulated, then complete_t2 or tensor_t2.
  const double lnka = std::log(ka);
  const double lnkb = std::log(kb);
  double t2a[cheb::kTableCap], t2b[cheb::kTableCap];
  cheb::fill(kmap(ms, lnka), k_table_size(ms), t2a);
  cheb::fill(kmap(ms, lnkb), k_table_size(ms), t2b);
  double pa = 0.0, pb = 0.0;
  if (ms.complete)
    cheb::complete_t2_pair(a, ms.degree, zmap(ms, za), t2a, zmap(ms, zb), t2b, pa, pb);
  else
    cheb::tensor_t2_pair(a, ms.degree1, ms.degree2, ms.degree2, 1, zmap(ms, za), t2a, zmap(ms, zb), t2b, pa,
                         pb);
  psia = policy_from_exponent(pa, ms.beta, errflag);
  psib = policy_from_exponent(pb, ms.beta, errflag);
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
