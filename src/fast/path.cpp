#include "fast/path.hpp"

#include <cmath>
#include <cstddef>

#include "model/economy.hpp"
#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::fast {

namespace {
constexpr double kMaxExponent = 700.0;  // as the policy's own cap
constexpr int kCap = toolbox::cheb::kTableCap;
}  // namespace

FastPath::FastPath(const model::ModelState& ms, const double* par)
    : ms_(&ms),
      zpolys_(ms.complete ? ms.degree + 1 : ms.degree1),
      kpolys_(ms.complete ? ms.degree + 1 : ms.degree2),
      a_(static_cast<std::size_t>(zpolys_) * static_cast<std::size_t>(kpolys_), 0.0),
      log_beta_(std::log(ms.beta)),
      zscale_(2.0 / (ms.chebbox[2] - ms.chebbox[0])),
      kscale_(2.0 / (ms.chebbox[3] - ms.chebbox[1])) {
  if (ms.complete) {
    int l = 0;
    for (int q = 0; q <= ms.degree; ++q)
      for (int p = 0; p <= ms.degree - q; ++p) a_[static_cast<std::size_t>(p * kpolys_ + q)] = par[l++];
  } else {
    for (std::size_t i = 0; i < a_.size(); ++i) a_[i] = par[i];
  }
}

int FastPath::follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const {
  const model::ModelState& ms = *ms_;
  const model::Economy econ(ms);
  const int nz = zpolys_, nk = kpolys_;
  const double* a = a_.data();
  const double zlo = ms.chebbox[0], klo = ms.chebbox[1];
  double tz[kCap], cz[kCap], tk[kCap];
  for (int t = 0; t < T; ++t) {
    // The z part does not wait for k: cz[j] = sum_i a(i, j) T_i(z~).
    const double zt = (z[t] - zlo) * zscale_ - 1.0;
    toolbox::cheb::fill(zt, nz < 2 ? 2 : nz, tz);
    for (int j = 0; j < nk; ++j) cz[j] = a[j];
    for (int i = 1; i < nz; ++i) {
      const double* row = a + static_cast<std::ptrdiff_t>(i) * nk;
      const double ti = tz[i];
      for (int j = 0; j < nk; ++j) cz[j] += row[j] * ti;
    }
    const double lnk = std::log(k[t]);
    const double kt = (lnk - klo) * kscale_ - 1.0;
    toolbox::cheb::fill(kt, nk, tk);
    // Two partial sums shorten the chain of additions.
    double p0 = 0.0, p1 = 0.0;
    int j = 0;
    for (; j + 1 < nk; j += 2) {
      p0 += cz[j] * tk[j];
      p1 += cz[j + 1] * tk[j + 1];
    }
    if (j < nk) p0 += cz[j] * tk[j];
    const double p = p0 + p1;
    if (!(p <= kMaxExponent)) return t;  // too large, or not a number
    const double psi = ms.beta * std::exp(p);
    if (!(psi > 0.0)) return t;
    const double cons = std::exp(econ.c_exponent * (log_beta_ + p));  // psi^(-1/eta)
    const double lny = z[t] + econ.alpha * lnk;
    const double y = std::exp(lny);
    const double kept = econ.kept(k[t]);
    const double next = y + kept - cons;
    if (kept > next) {
      k[t + 1] = kept;
      c[t] = y;
      const double uy = std::exp(-econ.eta * lny);  // u'(y)
      mu[t] = uy - psi;
      spare[t] = uy;
    } else {
      k[t + 1] = next;
      c[t] = cons;
      mu[t] = 0.0;
      spare[t] = psi;  // u'(c)
    }
  }
  return T;
}

void FastPath::dm_errors(const model::ModelState& ms, const simulation::SimPaths& paths, const double* spare,
                         simulation::DmWork& w) const {
  const model::Economy econ(ms);
  const double beta = ms.beta;
  const double* z = paths.zsim.data();
  const double* k = paths.ksim.data();
  const double* mu = paths.musim.data();
  const double* mc = spare + (ms.ta + ms.lags - 1);  // u'(c) of the window's periods and the one after
  double* u = w.u.data();
  const int first = ms.ta + ms.lags - 1;
  for (int j = 0; j < w.nobs; ++j) {
    const int t = first + j;
    const double R = econ.keep + econ.alpha * std::exp(z[t + 1] + econ.alpha1 * std::log(k[t + 1]));
    u[j] = beta * mc[j + 1] * R - econ.keep * beta * mu[t + 1] - mc[j] + mu[t];
  }
}

}  // namespace torvale::fast
