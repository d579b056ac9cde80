// Compiled once per instruction set by Highway's foreach_target: AVX2,
// SSSE3 (two doubles per SSE2 register) and, for processors with neither,
// Highway's one-lane scalar target on the x86-64 baseline. AVX-512 and SSE4
// add nothing here that is worth the build time; the results are the same on
// every one.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_AVX3 | HWY_AVX3_DL | HWY_SSE4)
#endif

#include "model/chebyshev_lanes.hpp"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "model/chebyshev_lanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace torvale::model {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// At most kPointBlock lanes, so that the padded tables are never overread.
using D = hn::CappedTag<double, kPointBlock>;
using V = hn::Vec<D>;

// Vectors of points summed together: independent add chains that keep the
// multipliers busy. Five vectors take the 100 nodes of the quadrature in
// whole blocks at four and at two lanes.
constexpr int kUnroll = 5;

// Sums for U vectors of points from n0 on. The terms come from `terms`,
// which calls add(coefficient, row of t1, second) in the order of the scalar
// kernel; second(at) gives the vector of the second variable's T for the
// points from at on (one value for all, or each point's own).
template <int U, class Terms>
HWY_INLINE void SumBlock(D d, const double* t1, long n0, const Terms& terms, double* p) {
  const long N = static_cast<long>(hn::Lanes(d));
  V s[U];
  for (int u = 0; u < U; ++u) s[u] = hn::Zero(d);
  terms([&](double a, long row, const auto& second) {
    const V av = hn::Set(d, a);
    const double* t = t1 + row + n0;
    for (int u = 0; u < U; ++u)
      s[u] = hn::Add(s[u], hn::Mul(hn::Mul(av, hn::LoadU(d, t + u * N)), second(n0 + u * N)));
  });
  for (int u = 0; u < U; ++u) hn::StoreU(s[u], d, p + n0 + u * N);
}

// The last vecs <= U vectors of points in one block.
template <int U, class Terms>
HWY_INLINE void SumRest(D d, const double* t1, long n0, long vecs, const Terms& terms, double* p) {
  if constexpr (U > 0) {
    if (vecs == U) {
      SumBlock<U>(d, t1, n0, terms, p);
    } else {
      SumRest<U - 1>(d, t1, n0, vecs, terms, p);
    }
  }
}

template <class Terms>
HWY_INLINE void SumPoints(const double* t1, int count, const Terms& terms, double* p) {
  const D d;
  const long N = static_cast<long>(hn::Lanes(d));
  long n0 = 0;
  for (; n0 + kUnroll * N <= count; n0 += kUnroll * N) SumBlock<kUnroll>(d, t1, n0, terms, p);
  // The rest, fewer than kUnroll * N points, its last vector reading into the padding.
  SumRest<kUnroll>(d, t1, n0, (count - n0 + N - 1) / N, terms, p);
}

// The second variable's T: one value for every point, or point n's own at row[n].
HWY_INLINE auto shared(double t2) {
  const V v = hn::Set(D(), t2);
  return [v](long) { return v; };
}
HWY_INLINE auto own(const double* row) {
  return [row](long at) { return hn::LoadU(D(), row + at); };
}

// The basis' terms in its order, run by run; second(q) gives k~'s T_q.
template <class Second>
HWY_INLINE auto basis_terms(const Basis& b, const double* a, long stride, const Second& second) {
  return [=](const auto& add) {
    for (int r = 0; r < b.runs(); ++r) {
      const TermRun u = b.run(r);
      const double* c = a + u.first;
      if (u.z_inner) {
        const auto k = second(u.shared);
        for (int e = 0; e < u.length; ++e) add(c[e], e * stride, k);
      } else {
        const long row = u.shared * stride;
        for (int e = 0; e < u.length; ++e) add(c[e], row, second(e));
      }
    }
  };
}

void SharedPoints(const Basis& b, const double* a, const double* t1, long stride, const double* t2, int count,
                  double* p) {
  SumPoints(t1, count, basis_terms(b, a, stride, [t2](int q) { return shared(t2[q]); }), p);
}

// Points with tables of their own in both variables (rows of t2 as those of t1).
void OwnPoints(const Basis& b, const double* a, const double* t1, const double* t2, long stride, int count,
               double* p) {
  SumPoints(t1, count, basis_terms(b, a, stride, [=](int q) { return own(t2 + q * stride); }), p);
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace torvale::model
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <cpuid.h>

#include <atomic>

namespace torvale::model {

namespace {

// The instruction set is chosen here rather than by Highway's run-time
// dispatch, which lives in libhwy: loading that library costs every process
// about 4 ms (its initialiser measures the clock), a tenth of a whole run
// on every core. The features are those Highway's AVX2 target is compiled
// for, read from cpuid as both GCC and clang can.
bool runs_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool fma = (c >> 12) & 1u, osxsave = (c >> 27) & 1u, avx = (c >> 28) & 1u, f16c = (c >> 29) & 1u;
  if (!(fma && osxsave && avx && f16c)) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  if ((lo & 6u) != 6u) return false;  // the system saves the SSE and AVX registers
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return ((b >> 5) & 1u) && ((b >> 3) & 1u) && ((b >> 8) & 1u);  // AVX2, BMI1, BMI2
}
bool runs_ssse3() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && ((c >> 9) & 1u);
}

constexpr bool kHasAvx2 = (HWY_TARGETS & HWY_AVX2) != 0;
constexpr bool kHasSsse3 = (HWY_TARGETS & HWY_SSSE3) != 0;

// For tests only: the target pinned by pin_points_target (0: none).
std::atomic<long long> pinned_target{0};

long long chosen_target() {
  const long long pin = pinned_target.load(std::memory_order_relaxed);
  if (pin != 0) return pin;
  static const long long best = kHasAvx2 && runs_avx2()     ? HWY_AVX2
                                : kHasSsse3 && runs_ssse3() ? HWY_SSSE3
                                                            : HWY_STATIC_TARGET;
  return best;
}

}  // namespace

// The compiled targets by name; the baseline (Highway's static target) for the rest.
#if HWY_TARGETS & HWY_AVX2
#define TORVALE_ON_AVX2(call) \
  case HWY_AVX2:              \
    return N_AVX2::call;
#else
#define TORVALE_ON_AVX2(call)
#endif
#if HWY_TARGETS & HWY_SSSE3
#define TORVALE_ON_SSSE3(call) \
  case HWY_SSSE3:              \
    return N_SSSE3::call;
#else
#define TORVALE_ON_SSSE3(call)
#endif
#define TORVALE_DISPATCH(name, args)         \
  switch (chosen_target()) {                 \
    TORVALE_ON_AVX2(name args)               \
    TORVALE_ON_SSSE3(name args)              \
    default:                                 \
      return HWY_STATIC_DISPATCH(name) args; \
  }

void basis_sum_points(const Basis& b, const double* a, const double* t1, long stride, const double* t2,
                      int count, double* p) {
  TORVALE_DISPATCH(SharedPoints, (b, a, t1, stride, t2, count, p))
}

void basis_sum_own_points(const Basis& b, const double* a, const double* t1, const double* t2, long stride,
                          int count, double* p) {
  TORVALE_DISPATCH(OwnPoints, (b, a, t1, t2, stride, count, p))
}

const char* points_target(){TORVALE_DISPATCH(TargetName, ())}

std::vector<long long> points_targets() {
  std::vector<long long> out;
  if (kHasAvx2 && runs_avx2()) out.push_back(HWY_AVX2);
  if (kHasSsse3 && runs_ssse3() && HWY_STATIC_TARGET != HWY_SSSE3) out.push_back(HWY_SSSE3);
  out.push_back(HWY_STATIC_TARGET);
  return out;
}

void pin_points_target(long long target) { pinned_target.store(target, std::memory_order_relaxed); }

}  // namespace torvale::model
#endif
