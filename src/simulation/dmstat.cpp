#include "simulation/dmstat.hpp"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "model/economy.hpp"
#include "numlib/distributions.hpp"
#include "numlib/linear.hpp"
#include "toolbox/libm.hpp"
#include "toolbox/processor.hpp"

namespace torvale::simulation {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Number of instruments, 2 lags + 1; 0 when lags is negative or so large that
// the count leaves the integers.
int instruments(const model::ModelState& ms) {
  const long long m = 2LL * ms.lags + 1;
  return (ms.lags < 0 || m > INT_MAX) ? 0 : static_cast<int>(m);
}

// The window t = ta+lags .. ta+lags+nobs-1 reads periods ta .. ta+lags+nobs.
bool window_fits(const model::ModelState& ms, const SimPaths& paths) {
  if (ms.ta < 1 || ms.lags < 0 || ms.nobs < 1) return false;
  const long long last = static_cast<long long>(ms.ta) + ms.lags + ms.nobs;  // 1-based
  auto holds = [last](const std::vector<double>& v) { return static_cast<long long>(v.size()) >= last; };
  return holds(paths.zsim) && holds(paths.ksim) && holds(paths.csim) && holds(paths.musim);
}

// The instruments of each observation: a constant, then lags of consumption
// and of the shock.
void instruments_of(const model::ModelState& ms, const SimPaths& paths, DmWork& w) {
  const int m = w.m;
  const int lags = ms.lags;
  const double* z = paths.zsim.data();
  const double* c = paths.csim.data();
  const int first = ms.ta + lags - 1;
  for (int j = 0; j < w.nobs; ++j) {
    const int t = first + j;
    double* h = w.H.data() + static_cast<std::size_t>(j) * m;
    h[0] = 1.0;
    for (int i = 1; i <= lags; ++i) {
      h[i] = c[t - i];
      h[lags + i] = z[t - i];
    }
  }
}

// B(i) = sum_j H(j,i) u(j) and A(i,l) = sum_j u(j) u(j) H(j,i) H(j,l), the
// products in that order, each sum over the observations in order; all m
// and m^2 sums advance side by side in one pass. M > 0: m known when
// compiled, so that the sums stay in registers.
template <int M>
void moments(int nobs, int m_run, const double* __restrict u, const double* __restrict H,
             double* __restrict B, double* __restrict A, double* __restrict uh_run) {
  const int m = M > 0 ? M : m_run;
  constexpr int kRoom = M > 0 ? M : 1;
  double b[kRoom], a[kRoom * kRoom], uh[kRoom];
  double* bs = M > 0 ? b : B;
  double* as = M > 0 ? a : A;
  double* uhs = M > 0 ? uh : uh_run;
  for (int i = 0; i < m; ++i) bs[i] = 0.0;
  for (int e = 0; e < m * m; ++e) as[e] = 0.0;
  for (int j = 0; j < nobs; ++j) {
    const double* h = H + static_cast<std::size_t>(j) * m;
    const double uj = u[j];
    for (int i = 0; i < m; ++i) bs[i] = bs[i] + h[i] * uj;
    const double uu = uj * uj;
    for (int i = 0; i < m; ++i) uhs[i] = uu * h[i];
    for (int l = 0; l < m; ++l) {
      double* col = as + static_cast<std::ptrdiff_t>(l) * m;
      const double hl = h[l];
      for (int i = 0; i < m; ++i) col[i] = col[i] + uhs[i] * hl;
    }
  }
  if constexpr (M > 0) {
    for (int i = 0; i < m; ++i) B[i] = bs[i];
    for (int e = 0; e < m * m; ++e) A[e] = as[e];
  }
}

// The same sums for M = 5 or 7 with four of each observation's products in
// an AVX2 register: each sum the very one above (the same products, added
// in the same order), the rest one by one.
typedef double V4 __attribute__((vector_size(32)));

template <int M>
__attribute__((target("avx2"))) void moments_avx2(int nobs, const double* __restrict u,
                                                  const double* __restrict H, double* __restrict B,
                                                  double* __restrict A) {
  static_assert(M >= 4 && M % 4 != 0);
  constexpr int R = M % 4;  // the products after the first four
  V4 bv = {};
  double br[R] = {};
  V4 av[M] = {};
  double ar[M][R] = {};
  for (int j = 0; j < nobs; ++j) {
    const double* h = H + static_cast<std::size_t>(j) * M;
    const double uj = u[j];
    V4 hv;
    std::memcpy(&hv, h, sizeof hv);
    bv = bv + hv * uj;
    for (int r = 0; r < R; ++r) br[r] = br[r] + h[4 + r] * uj;
    const double uu = uj * uj;
    const V4 uhv = uu * hv;
    double uhr[R];
    for (int r = 0; r < R; ++r) uhr[r] = uu * h[4 + r];
    for (int l = 0; l < M; ++l) {
      const double hl = h[l];
      av[l] = av[l] + uhv * hl;
      for (int r = 0; r < R; ++r) ar[l][r] = ar[l][r] + uhr[r] * hl;
    }
  }
  for (int i = 0; i < 4; ++i) B[i] = bv[i];
  for (int r = 0; r < R; ++r) B[4 + r] = br[r];
  for (int l = 0; l < M; ++l) {
    for (int i = 0; i < 4; ++i) A[l * M + i] = av[l][i];
    for (int r = 0; r < R; ++r) A[l * M + 4 + r] = ar[l][r];
  }
}

// B = H'u, A = sum u^2 h h' and B'A^-1 B; NaN for a singular A.
double regression(numlib::ErrorState& err, DmWork& w) {
  const int nobs = w.nobs;
  const int m = w.m;
  double* B = w.B.data();
  double* A = w.A.data();
  double* x = w.x.data();
  // One, two and three lags as compiled sums; more in the general loop.
  switch (m) {
    case 3:
      moments<3>(nobs, m, w.u.data(), w.H.data(), B, A, w.uh.data());
      break;
    case 5:
      if (toolbox::has_avx2())
        moments_avx2<5>(nobs, w.u.data(), w.H.data(), B, A);
      else
        moments<5>(nobs, m, w.u.data(), w.H.data(), B, A, w.uh.data());
      break;
    case 7:
      if (toolbox::has_avx2())
        moments_avx2<7>(nobs, w.u.data(), w.H.data(), B, A);
      else
        moments<7>(nobs, m, w.u.data(), w.H.data(), B, A, w.uh.data());
      break;
    default:
      moments<0>(nobs, m, w.u.data(), w.H.data(), B, A, w.uh.data());
  }

  // A singular A does not end the run: the path's statistic is NaN, the
  // error noted without a message. An ill-conditioned one is the library's
  // warning, as err's actions have it.
  const numlib::LinearOutcome inverted = numlib::invert(m, A, m, A, m, w.lu);
  err.begin_operation();
  if (inverted.status == numlib::LinearStatus::singular) {
    err.note(numlib::kErrSingular);
    return kNaN;
  }
  numlib::raise(err, "DLINRG", inverted);

  for (int i = 0; i < m; ++i) {
    double s = 0.0;
    for (int l = 0; l < m; ++l) s = s + A[static_cast<std::size_t>(l) * m + i] * B[l];
    x[i] = s;
  }
  double dm = 0.0;
  for (int i = 0; i < m; ++i) dm = dm + B[i] * x[i];
  return dm;
}

// critval's probabilities replaced by their chi-square quantiles, formed once
// for all the paths that ask for the same.
void quantiles(const model::ModelState& ms, DmWork& w, double critval[2]) {
  const double df = 2.0 * ms.lags + 1.0;
  if (!(critval[0] == w.quantile_p[0] && critval[1] == w.quantile_p[1] && df == w.quantile_df)) {
    w.quantile_p[0] = critval[0];
    w.quantile_p[1] = critval[1];
    w.quantile_df = df;
    w.quantile[0] = numlib::DCHIIN(critval[0], df);
    w.quantile[1] = numlib::DCHIIN(critval[1], df);
  }
  critval[0] = w.quantile[0];
  critval[1] = w.quantile[1];
}

}  // namespace

void DmWork::fit(const model::ModelState& ms) {
  nobs = ms.nobs > 0 ? ms.nobs : 0;
  m = instruments(ms);
  const std::size_t mm = static_cast<std::size_t>(m);
  u.resize(static_cast<std::size_t>(nobs));
  mc.resize(static_cast<std::size_t>(nobs) + 1);
  H.resize(static_cast<std::size_t>(nobs) * mm);
  B.resize(mm);
  A.resize(mm * mm);
  x.resize(mm);
  uh.resize(mm);
}

void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, DmWork& work,
            const PathArithmetic& arithmetic, const double* spare, double& dmval, double critval[2]) {
  work.fit(ms);
  if (work.m > 0 && window_fits(ms, paths)) {
    arithmetic.dm_errors(ms, paths, spare, work);
    instruments_of(ms, paths, work);
    dmval = regression(err, work);
  } else {
    dmval = kNaN;
  }
  quantiles(ms, work, critval);
}

void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, DmWork& work,
            double& dmval, double critval[2]) {
  // The model's errors need no spare array and no policy.
  DMSTAT(ms, paths, err, work, PolicyPath(ms, nullptr), nullptr, dmval, critval);
}

void PolicyPath::dm_errors(const model::ModelState& ms, const SimPaths& paths, const double* spare,
                           DmWork& w) const {
  // Observation j (0-based) is period ta+lags+j, at index ta+lags+j-1. Each
  // period's marginal utility enters two errors and is computed once.
  const int nobs = w.nobs;
  const model::Economy econ(ms);
  const double beta = ms.beta;
  const double* z = paths.zsim.data();
  const double* k = paths.ksim.data();
  const double* c = paths.csim.data();
  const double* mu = paths.musim.data();
  double* u = w.u.data();
  double* mc = w.mc.data();
  const int first = ms.ta + ms.lags - 1;
  for (int j = 0; j <= nobs; ++j) mc[j] = econ.marginal_utility(c[first + j]);
  for (int j = 0; j < nobs; ++j) {
    const int t = first + j;
    // e^z as follow left it in spare (the same double), when there is one.
    const double ez = spare != nullptr ? spare[t + 1] : toolbox::libm::exp(z[t + 1]);
    const double R = econ.gross_return(ez, toolbox::libm::pow(k[t + 1], econ.alpha1));
    u[j] = model::dm_error(beta, econ.keep, mc[j + 1], R, mu[t + 1], mc[j], mu[t]);
  }
}

void DMSTAT(const model::ModelState& ms, const SimPaths& paths, numlib::ErrorState& err, double& dmval,
            double critval[2]) {
  DmWork work(ms);
  DMSTAT(ms, paths, err, work, dmval, critval);
}

}  // namespace torvale::simulation
