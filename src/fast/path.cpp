#include "fast/path.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

#include "fast/normal_quantile.hpp"
#include "model/economy.hpp"
#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::fast {

namespace {
constexpr double kMaxExponent = 700.0;  // as the policy's own cap
constexpr int kCap = toolbox::cheb::kTableCap;
// Up to this many ln k polynomials the ln k part is a polynomial in powers
// of k~: their coefficients (those of T_11 reach 1024) lose no more than a
// few digits of the 1e-12 the kernel keeps.
constexpr int kMostPowers = 12;

// c[m * n + j]: the coefficient of x^m in T_j(x), j, m < n (exact integers).
std::vector<double> chebyshev_powers(int n) {
  std::vector<double> c(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
  auto at = [&](int m, int j) -> double& { return c[static_cast<std::size_t>(m * n + j)]; };
  at(0, 0) = 1.0;
  if (n > 1) at(1, 1) = 1.0;
  for (int j = 2; j < n; ++j)
    for (int m = 0; m <= j; ++m) at(m, j) = (m > 0 ? 2.0 * at(m - 1, j - 1) : 0.0) - at(m, j - 2);
  return c;
}

// sum_m e[m] x^m for N coefficients by Estrin's scheme: pairs first, then
// pairs of pairs with x^2, x^4, ..., so that few steps wait for one another.
template <int N>
inline double estrin(const double* e, double x) {
  double q[N];
  for (int i = 0; i < N; ++i) q[i] = e[i];
  int n = N;
  double xp = x;
  while (n > 1) {
    for (int i = 0; i < n / 2; ++i) q[i] = q[2 * i] + q[2 * i + 1] * xp;
    if (n % 2 != 0) q[n / 2] = q[n - 1];
    n = (n + 1) / 2;
    xp = xp * xp;
  }
  return q[0];
}

// The same for n = 2 .. kMostPowers known only when run.
inline double estrin(const double* e, int n, double x) {
  switch (n) {
    case 2:
      return estrin<2>(e, x);
    case 3:
      return estrin<3>(e, x);
    case 4:
      return estrin<4>(e, x);
    case 5:
      return estrin<5>(e, x);
    case 6:
      return estrin<6>(e, x);
    case 7:
      return estrin<7>(e, x);
    case 8:
      return estrin<8>(e, x);
    case 9:
      return estrin<9>(e, x);
    case 10:
      return estrin<10>(e, x);
    case 11:
      return estrin<11>(e, x);
    default:
      return estrin<12>(e, x);
  }
}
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
  powers_ = kpolys_ <= kMostPowers;
  if (powers_) {
    // e(i, m) = sum_j a(i, j) c(m, j).
    const std::vector<double> c = chebyshev_powers(kpolys_);
    std::vector<double> e(a_.size(), 0.0);
    for (int i = 0; i < zpolys_; ++i)
      for (int m = 0; m < kpolys_; ++m) {
        double s = 0.0;
        for (int j = m; j < kpolys_; ++j)
          s += a_[static_cast<std::size_t>(i * kpolys_ + j)] * c[static_cast<std::size_t>(m * kpolys_ + j)];
        e[static_cast<std::size_t>(i * kpolys_ + m)] = s;
      }
    a_ = std::move(e);
  }
}

inline bool FastPath::step(int t, const Lane& path) const {
  const model::ModelState& ms = *ms_;
  const model::Economy econ(ms);
  const int nz = zpolys_, nk = kpolys_;
  const double* a = a_.data();
  const double zlo = ms.chebbox[0];
  const double kmid = 0.5 * (ms.chebbox[1] + ms.chebbox[3]);  // k~ = 0 there
  const double* z = path.z;
  double* k = path.k;
  double tz[kCap], cz[kCap], tk[kCap];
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
  const double kt = (lnk - kmid) * kscale_;
  double p;
  if (powers_) {
    p = estrin(cz, nk, kt);
  } else {
    toolbox::cheb::fill(kt, nk, tk);
    // Two partial sums shorten the chain of additions.
    double p0 = 0.0, p1 = 0.0;
    int j = 0;
    for (; j + 1 < nk; j += 2) {
      p0 += cz[j] * tk[j];
      p1 += cz[j + 1] * tk[j + 1];
    }
    if (j < nk) p0 += cz[j] * tk[j];
    p = p0 + p1;
  }
  if (!(p <= kMaxExponent)) return false;  // too large, or not a number
  const double psi = ms.beta * std::exp(p);
  if (!(psi > 0.0)) return false;
  const double cons = std::exp(econ.c_exponent * (log_beta_ + p));  // psi^(-1/eta)
  const double lny = z[t] + econ.alpha * lnk;
  const double y = std::exp(lny);
  const double kept = econ.kept(k[t]);
  const double next = y + kept - cons;
  if (kept > next) {
    k[t + 1] = kept;
    path.c[t] = y;
    const double uy = std::exp(-econ.eta * lny);  // u'(y)
    path.mu[t] = uy - psi;
    path.spare[t] = uy;
  } else {
    k[t + 1] = next;
    path.c[t] = cons;
    path.mu[t] = 0.0;
    path.spare[t] = psi;  // u'(c)
  }
  return true;
}

int FastPath::follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const {
  return simulation::follow_by_steps(T, {z, k, c, mu, spare},
                                     [this](int t, const Lane& l) { return step(t, l); });
}

void FastPath::follow_pair(int T, const Lane& a, const Lane& b, int reached[2]) const {
  simulation::follow_pair_by_steps(T, a, b, reached, [this](int t, const Lane& l) { return step(t, l); });
}

void FastPath::normals(int n, double* u) const { normal_quantiles(n, u); }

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
