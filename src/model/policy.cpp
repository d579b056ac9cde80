#include "model/policy.hpp"

#include <cmath>
#include <limits>

#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::model {

namespace {

// The exponent of the policy is capped at 700, safely below the point (about
// 709.78) where exp overflows.
constexpr double kMaxExponent = 700.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Steps shared by both bases once the polynomial value p is known.
inline double finish(double p, double beta, bool& errflag) {
  if (p > kMaxExponent) {
    errflag = true;
    return kNaN;
  }
  const double v = std::exp(p) * beta;
  if (v <= 0.0) {  // exp(p) * beta underflowed to zero
    errflag = true;
    return kNaN;
  }
  return v;  // a NaN p fails neither test and comes back as NaN, flag clear
}

}  // namespace

double GETPSI1(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  const double lnk = std::log(k);
  errflag = false;
  const double* b = ms.chebbox;
  const double p = toolbox::cheb::complete(a, ms.degree, toolbox::cheb::map(z, b[0], b[2]),
                                           toolbox::cheb::map(lnk, b[1], b[3]));
  return finish(p, ms.beta, errflag);
}

double GETPSI2(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  const double lnk = std::log(k);
  errflag = false;
  const double* b = ms.chebbox;
  // The vector is read in place: a(i,j) at (i-1)*degree2 + j, the same terms
  // in the same order as CHEBEVAL3 on the copied matrix.
  const double p = toolbox::cheb::tensor(a, ms.degree1, ms.degree2, ms.degree2, 1,
                                         toolbox::cheb::map(z, b[0], b[2]),
                                         toolbox::cheb::map(lnk, b[1], b[3]));
  return finish(p, ms.beta, errflag);
}

double GETPSI(const ModelState& ms, const double* a, double z, double k, bool& errflag) {
  return ms.complete ? GETPSI1(ms, a, z, k, errflag) : GETPSI2(ms, a, z, k, errflag);
}

}  // namespace torvale::model
