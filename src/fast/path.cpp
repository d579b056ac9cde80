#include "fast/path.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "fast/lanes.hpp"
#include "fast/normal_quantile.hpp"
#include "fast/vector_exp.hpp"
#include "model/basis.hpp"
#include "model/economy.hpp"
#include "model/policy.hpp"
#include "toolbox/chebyshev.hpp"
#include "toolbox/processor.hpp"

namespace torvale::fast {

// The lane kernel is compiled into each width's caller: its vectors never
// pass through a call, so the ABI of wide vector arguments does not matter.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace {
using namespace lanes;
using model::kMaxExponent;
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

// sum_m e[m] x^m for N coefficients by Estrin's scheme, in each lane: pairs
// first, then pairs of pairs with x^2, x^4, ..., so that few steps wait for
// one another.
template <int N, class V>
TORVALE_LANES_INLINE V estrin(const V* e, const V& x1) {
  V q[(N + 1) / 2];
  for (int i = 0; i < N / 2; ++i) q[i] = e[2 * i] + e[2 * i + 1] * x1;
  if (N % 2 != 0) q[N / 2] = e[N - 1];
  int n = (N + 1) / 2;
  V x = x1 * x1;
  while (n > 1) {
    for (int i = 0; i < n / 2; ++i) q[i] = q[2 * i] + q[2 * i + 1] * x;
    if (n % 2 != 0) q[n / 2] = q[n - 1];
    n = (n + 1) / 2;
    x = x * x;
  }
  return q[0];
}

// The same for n = 1 .. kMostPowers known only when run.
template <class V>
TORVALE_LANES_INLINE V estrin(const V* e, int n, const V& x) {
  switch (n) {
    case 1:
      return e[0];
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

// Periods of a block: the z part of the policy and the e^x that do not feed
// the next period's capital are formed for a block of periods at once, away
// from the chain of dependent steps that carries capital from period to
// period; the block's vectors of z parts take at most kBlockRoom vectors.
constexpr int kBlockPeriods = 32;
constexpr int kBlockRoom = 512;

// Up to G paths side by side, every lane the same operations in the same
// order whatever G (and whatever the vector width the caller is built for),
// so that a path has the same doubles in any group. Lanes past n, and those
// whose policy has failed, run on from the steady state and write nothing.
template <class V>
TORVALE_LANES_INLINE void follow_lanes(const detail::PathPolicy& P, int T, int n,
                                       const simulation::PathArithmetic::Lane* in, int* reached) {
  constexpr int G = kWidth<V>;
  const model::ModelState& ms = *P.ms;
  const model::Economy econ(ms);
  const int nz = P.zpolys, nk = P.kpolys;
  const double* a = P.a;
  const int B = std::max(1, std::min(kBlockPeriods, kBlockRoom / std::max({nk, nz, 2})));
  const V zlo = splat<V>(ms.chebbox[0]);
  const V kmid = splat<V>(0.5 * (ms.chebbox[1] + ms.chebbox[3]));  // k~ = 0 there
  const V zscale = splat<V>(P.zscale), kscale = splat<V>(P.kscale);
  const V one = splat<V>(1.0), two = splat<V>(2.0), cap = splat<V>(kMaxExponent);
  const V log_beta = splat<V>(P.log_beta), c_exponent = splat<V>(econ.c_exponent);
  const V alpha = splat<V>(econ.alpha), keep = splat<V>(econ.keep), minus_eta = splat<V>(-econ.eta);

  simulation::PathArithmetic::Lane lane[G];
  bool alive[G];
  alignas(64) double k[G];
  int live = 0;
  for (int l = 0; l < G; ++l) {
    alive[l] = l < n;
    lane[l] = alive[l] ? in[l] : simulation::PathArithmetic::Lane{};
    if (alive[l]) {
      reached[l] = T;
      ++live;
    }
  }
  // T_i(z~) of period b at tz[i * B + b]; the z part cz[b * nk + j].
  V tz[kBlockRoom], q[kCap], cz[kBlockRoom];
  // Per period of the block, G lanes each: the shock, the policy's exponent
  // p (as it came), ln y, consumption and output, next capital, e^p.
  alignas(64) double z[kBlockPeriods][G], p[kBlockPeriods][G], lny[kBlockPeriods][G];
  alignas(64) double ev[kBlockPeriods][2 * G], kept[kBlockPeriods][G], next[kBlockPeriods][G];
  alignas(64) double ep[kBlockPeriods][G];
  alignas(64) double uy[kBlockPeriods][G], lnk[G], ex[2 * G];
  bool binds[kBlockPeriods][G];
  for (int t0 = 0; t0 < T && live > 0; t0 += B) {
    const int nb = std::min(B, T - t0);
    // A lane that is not followed starts each block from the steady state.
    for (int l = 0; l < G; ++l) k[l] = alive[l] ? lane[l].k[t0] : ms.kstar;
    // The z part does not wait for k: cz[j] = sum_i a(i, j) T_i(z~), the
    // T_i of every period of the block first (independent recurrences).
    for (int b = 0; b < nb; ++b) {
      for (int l = 0; l < G; ++l) z[b][l] = alive[l] ? lane[l].z[t0 + b] : 0.0;
      tz[b] = one;
      tz[B + b] = (load<V>(z[b]) - zlo) * zscale - one;
    }
    for (int i = 2; i < nz; ++i) {
      V* ti = tz + static_cast<std::ptrdiff_t>(i) * B;
      for (int b = 0; b < nb; ++b) ti[b] = two * tz[B + b] * ti[b - B] - ti[b - 2 * B];
    }
    for (int b = 0; b < nb; ++b) {
      V* c = cz + static_cast<std::ptrdiff_t>(b) * nk;
      for (int j = 0; j < nk; ++j) {
        V cj = splat<V>(a[j]);
        for (int i = 1; i < nz; ++i)
          cj += splat<V>(a[static_cast<std::ptrdiff_t>(i) * nk + j]) * tz[i * B + b];
        c[j] = cj;
      }
    }
    // The chain: ln k, the policy's exponent, consumption and output, k'.
    for (int b = 0; b < nb; ++b) {
      log35_all(k, lnk, G);
      const V lnkv = load<V>(lnk);
      const V kt = (lnkv - kmid) * kscale;
      const V* c = cz + static_cast<std::ptrdiff_t>(b) * nk;
      V pv;
      if (P.powers) {
        pv = estrin<V>(c, nk, kt);
      } else {
        // T_j(k~) in q; two partial sums shorten the chain of additions.
        q[0] = one;
        q[1] = kt;
        for (int j = 2; j < nk; ++j) q[j] = two * kt * q[j - 1] - q[j - 2];
        V p0 = splat<V>(0.0), p1 = splat<V>(0.0);
        int j = 0;
        for (; j + 1 < nk; j += 2) {
          p0 += c[j] * q[j];
          p1 += c[j + 1] * q[j + 1];
        }
        if (j < nk) p0 += c[j] * q[j];
        pv = p0 + p1;
      }
      // psi^(-1/eta) = e^(-(ln beta + p) / eta) and y = e^(z + alpha ln k)
      // by one call; a lane past the cap (or not a number) takes p = 0.
      store(p[b], pv);
      const V pl = at_most_or_zero(pv, cap);
      store(ep[b], pl);
      store(ex, model::log_consumption(c_exponent, log_beta + pl));
      const V lnyv = model::log_output(load<V>(z[b]), alpha, lnkv);
      store(lny[b], lnyv);
      store(ex + G, lnyv);
      exp_all(ex, ev[b], 2 * G);
      // k' = y + (1 - delta) k - c, held at (1 - delta) k where that is larger.
      const V keptv = model::kept_capital(keep, load<V>(k));
      const V nextv = model::unconstrained_capital(load<V>(ev[b] + G), keptv, load<V>(ev[b]));
      store(kept[b], keptv);
      store(next[b], nextv);
      store(k, model::constrained_capital(keptv, nextv));
    }
    // Off the chain: e^p for psi = beta e^p, and u'(y) = e^(-eta ln y)
    // where the constraint binds.
    bool any_binds = false;
    for (int b = 0; b < nb; ++b)
      for (int l = 0; l < G; ++l) {
        binds[b][l] = model::binds(kept[b][l], next[b][l]);
        any_binds = any_binds || (alive[l] && binds[b][l]);
      }
    exp_all(ep[0], ep[0], nb * G);
    if (any_binds) {
      for (int b = 0; b < nb; ++b) store(uy[b], model::log_marginal_utility(minus_eta, load<V>(lny[b])));
      exp_all(uy[0], uy[0], nb * G);
    }
    // Each lane's periods in turn, up to the first where its policy fails.
    for (int l = 0; l < G; ++l) {
      if (!alive[l]) continue;
      const simulation::PathArithmetic::Lane& w = lane[l];
      for (int b = 0; b < nb; ++b) {
        const int t = t0 + b;
        const double psi = ms.beta * ep[b][l];
        if (!(p[b][l] <= kMaxExponent) || !(psi > 0.0)) {
          reached[l] = t;
          alive[l] = false;
          --live;
          break;
        }
        if (binds[b][l]) {
          w.c[t] = ev[b][G + l];  // all output consumed
          w.mu[t] = model::multiplier(uy[b][l], psi);
          w.spare[t] = uy[b][l];
        } else {
          w.c[t] = ev[b][l];
          w.mu[t] = 0.0;
          w.spare[t] = psi;  // u'(c)
        }
        w.k[t + 1] = binds[b][l] ? kept[b][l] : next[b][l];
      }
    }
  }
}

using GroupFn = void (*)(const detail::PathPolicy&, int, int, const simulation::PathArithmetic::Lane*, int*);

// The lane loops in AVX2 registers where the processor has them, in SSE2
// ones otherwise: the same operations, so the same doubles. One path alone
// runs in one lane.
__attribute__((target("avx2"))) void group_avx2(const detail::PathPolicy& P, int T, int n,
                                                const simulation::PathArithmetic::Lane* in, int* reached) {
  if (n <= 4)
    follow_lanes<Pack<V4, 1>>(P, T, n, in, reached);
  else
    follow_lanes<Pack<V4, 2>>(P, T, n, in, reached);
}
void group_sse2(const detail::PathPolicy& P, int T, int n, const simulation::PathArithmetic::Lane* in,
                int* reached) {
  if (n <= 4)
    follow_lanes<Pack<V2, 2>>(P, T, n, in, reached);
  else
    follow_lanes<Pack<V2, 4>>(P, T, n, in, reached);
}
static_assert(kWidth<Pack<V4, 2>> == FastPath::kLanes && kWidth<Pack<V2, 4>> == FastPath::kLanes);

GroupFn group_kernel() { return toolbox::has_avx2() ? group_avx2 : group_sse2; }

}  // namespace

FastPath::FastPath(const model::ModelState& ms, const double* par) {
  const model::Basis basis = model::basis_of(ms);
  const int nz = basis.z_polynomials();
  const int nk = basis.k_polynomials();
  a_.assign(static_cast<std::size_t>(nz) * static_cast<std::size_t>(nk), 0.0);
  basis.for_each_term([&](int l, int p, int q) { a_[static_cast<std::size_t>(p * nk + q)] = par[l]; });
  const bool powers = nk <= kMostPowers;
  if (powers) {
    // e(i, m) = sum_j a(i, j) c(m, j).
    const std::vector<double> c = chebyshev_powers(nk);
    std::vector<double> e(a_.size(), 0.0);
    for (int i = 0; i < nz; ++i)
      for (int m = 0; m < nk; ++m) {
        double s = 0.0;
        for (int j = m; j < nk; ++j)
          s += a_[static_cast<std::size_t>(i * nk + j)] * c[static_cast<std::size_t>(m * nk + j)];
        e[static_cast<std::size_t>(i * nk + m)] = s;
      }
    a_ = std::move(e);
  }
  policy_.ms = &ms;
  policy_.zpolys = nz;
  policy_.kpolys = nk;
  policy_.a = a_.data();
  policy_.powers = powers;
  policy_.log_beta = std::log(ms.beta);
  policy_.zscale = 2.0 / (ms.chebbox[2] - ms.chebbox[0]);
  policy_.kscale = 2.0 / (ms.chebbox[3] - ms.chebbox[1]);
}

int FastPath::follow(int T, const double* z, double* k, double* c, double* mu, double* spare) const {
  const Lane one{z, k, c, mu, spare};
  int reached = 0;
  group_kernel()(policy_, T, 1, &one, &reached);
  return reached;
}

void FastPath::follow_side_by_side(int T, int n, const Lane* lanes, int* reached) const {
  group_kernel()(policy_, T, n, lanes, reached);
}

void FastPath::follow_side_by_side(int T, int n, const Lane* lanes, int* reached, bool avx2) const {
  (avx2 ? group_avx2 : group_sse2)(policy_, T, n, lanes, reached);
}

void FastPath::normals(int n, double* u) const { normal_quantiles(n, u); }

void FastPath::dm_errors(const model::ModelState& ms, const simulation::SimPaths& paths, const double* spare,
                         simulation::DmWork& w) const {
  const model::Economy econ(ms);
  const double beta = ms.beta;
  const double* k = paths.ksim.data();
  const double* c = paths.csim.data();
  const double* mu = paths.musim.data();
  const double* mc = spare + (ms.ta + ms.lags - 1);  // u'(c) of the window's periods and the one after
  double* u = w.u.data();
  const int first = ms.ta + ms.lags - 1;
  // R = 1 - delta + alpha y'/k' (alpha e^z' k'^(alpha - 1)), with output y'
  // from the path itself: k'' = y' + (1 - delta) k' - c', or k'' = (1 - delta) k'
  // and y' = c' where the constraint binds, so y' = (k'' - (1 - delta) k') + c'
  // either way (exactly c' then), to a few ulps of k'' where it is slack.
  // A completed path has k up to period T, one beyond the window's last k'.
  for (int j = 0; j < w.nobs; ++j) {
    const int t = first + j;
    const double y = model::output_from_path(k[t + 2], econ.kept(k[t + 1]), c[t + 1]);
    const double R =
        model::gross_return(econ.keep, model::marginal_product_from_output(econ.alpha, y, k[t + 1]));
    u[j] = model::dm_error(beta, econ.keep, mc[j + 1], R, mu[t + 1], mc[j], mu[t]);
  }
}

}  // namespace torvale::fast
