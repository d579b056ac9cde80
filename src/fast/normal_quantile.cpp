#include "fast/normal_quantile.hpp"

#include "fast/vector_exp.hpp"
#include "toolbox/processor.hpp"

#include <immintrin.h>

#include <cmath>
#include <limits>

namespace torvale::fast {

namespace {

// Coefficients of AS 241, as published.
constexpr double a[8] = {3.3871328727963666080e0,  1.3314166789178437745e+2, 1.9715909503065514427e+3,
                         1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                         3.3430575583588128105e+4, 2.5090809287301226727e+3};
constexpr double b[8] = {1.0,
                         4.2313330701600911252e+1,
                         6.8718700749205790830e+2,
                         5.3941960214247511077e+3,
                         2.1213794301586595867e+4,
                         3.9307895800092710610e+4,
                         2.8729085735721942674e+4,
                         5.2264952788528545610e+3};
constexpr double c[8] = {1.42343711074968357734e0,  4.63033784615654529590e0, 5.76949722146069140550e0,
                         3.64784832476320460504e0,  1.27045825245236838258e0, 2.41780725177450611770e-1,
                         2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double d[8] = {1.0,
                         2.05319162663775882187e0,
                         1.67638483018380384940e0,
                         6.89767334985100004550e-1,
                         1.48103976427480074590e-1,
                         1.51986665636164571966e-2,
                         5.47593808499534494600e-4,
                         1.05075007164441684324e-9};
constexpr double e[8] = {6.65790464350110377720e0,  5.46378491116411436990e0,  1.78482653991729133580e0,
                         2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                         2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double f[8] = {1.0,
                         5.99832206555887937690e-1,
                         1.36929880922735805310e-1,
                         1.48753612908506148525e-2,
                         7.86869131145613259100e-4,
                         1.84631831751005468180e-5,
                         1.42151175831644588870e-7,
                         2.04426310338993978564e-15};

// p[7] r^7 + ... + p[0] by Horner's rule.
inline double horner(const double* p, double r) {
  double s = p[7];
  for (int i = 6; i >= 0; --i) s = s * r + p[i];
  return s;
}

// A tail's value from ln of its probability (tail = min(u, 1 - u) > 0).
inline double tail_value(double q, double log_tail) {
  double r = std::sqrt(-log_tail);
  double x;
  if (r <= 5.0) {
    r -= 1.6;
    x = horner(c, r) / horner(d, r);
  } else {
    r -= 5.0;
    x = horner(e, r) / horner(f, r);
  }
  return q < 0.0 ? -x : x;
}

}  // namespace

double normal_quantile(double u) {
  const double q = u - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * horner(a, r) / horner(b, r);
  }
  const double tail = q < 0.0 ? u : 1.0 - u;
  if (!(tail > 0.0))
    return q < 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return tail_value(q, log1(tail));
}

namespace {

constexpr int kBlock = 64;

// The central region's value at every point of a block, tails included
// (they are replaced after): no branch, so the loop runs in vector registers,
// each lane the scalar operations in their order, whatever the width.
#define TORVALE_CENTRAL_BLOCK               \
  for (int i = 0; i < n; ++i) {             \
    const double q = u[i] - 0.5;            \
    const double r = 0.180625 - q * q;      \
    x[i] = q * horner(a, r) / horner(b, r); \
  }

__attribute__((target("avx2"))) void central_avx2(int n, const double* u, double* x) { TORVALE_CENTRAL_BLOCK }
void central_sse2(int n, const double* u, double* x) { TORVALE_CENTRAL_BLOCK }

using CentralFn = void (*)(int, const double*, double*);

CentralFn central_block() { return toolbox::has_avx2() ? central_avx2 : central_sse2; }

// The tails' r = sqrt(-ln tail) and x = c(r - 1.6) / d(r - 1.6), for every
// tail as if r <= 5 (the caller redoes the few beyond): the operations of
// tail_value in each lane, the square roots four at a time with AVX2 (IEEE's,
// as std::sqrt's).
inline void rational_tails(int n, const double* r, double* x) {
  for (int j = 0; j < n; ++j) {
    const double s = r[j] - 1.6;
    x[j] = horner(c, s) / horner(d, s);
  }
}
__attribute__((target("avx2"))) void tails_avx2(int n, const double* log_tail, double* r, double* x) {
  int j = 0;
  for (; j + 4 <= n; j += 4)
    _mm256_storeu_pd(r + j,
                     _mm256_sqrt_pd(_mm256_sub_pd(_mm256_setzero_pd(), _mm256_loadu_pd(log_tail + j))));
  for (; j < n; ++j) r[j] = std::sqrt(-log_tail[j]);
  rational_tails(n, r, x);
}
void tails_sse2(int n, const double* log_tail, double* r, double* x) {
  for (int j = 0; j < n; ++j) r[j] = std::sqrt(-log_tail[j]);
  rational_tails(n, r, x);
}

}  // namespace

void normal_quantiles(int n, double* u) {
  double x[kBlock], tail[kBlock];
  int at[kBlock];
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    const int m = n - i0 < kBlock ? n - i0 : kBlock;
    double* v = u + i0;
    central_block()(m, v, x);
    // Every entry written, the count advanced only for a tail: no branch on
    // where each uniform falls, which no predictor can foresee.
    int tails = 0;
    bool edge = false;  // a uniform of 0 or 1 (or NaN): an infinity, as normal_quantile gives
    for (int i = 0; i < m; ++i) {
      const double q = v[i] - 0.5;
      // The nearer end: u itself below 1/2 (where 1 - u > 1/2 > u), else
      // 1 - u; a minimum, where a selection on the sign of q is a branch.
      const double w = 1.0 - v[i];
      const double t = v[i] < w ? v[i] : w;
      const bool out = !(std::fabs(q) <= 0.425);  // NaN too, as normal_quantile takes it
      const bool usable = t > 0.0;
      tail[tails] = t;
      at[tails] = i;
      tails += static_cast<int>(out && usable);
      edge = edge || (out && !usable);
    }
    if (edge) {
      for (int i = 0; i < m; ++i) {
        const double q = v[i] - 0.5;
        if (!(std::fabs(q) <= 0.425) && !((q < 0.0 ? v[i] : 1.0 - v[i]) > 0.0)) x[i] = normal_quantile(v[i]);
      }
    }
    // The tails' logarithms together, by the vector ln x (the same bits as one at a time).
    log_all(tail, tail, tails);
    double r[kBlock], y[kBlock];
    (toolbox::has_avx2() ? tails_avx2 : tails_sse2)(tails, tail, r, y);
    for (int j = 0; j < tails; ++j) {
      const double q = v[at[j]] - 0.5;
      // r > 5 (a tail below e^-25) takes the other rational function.
      x[at[j]] = r[j] <= 5.0 ? (q < 0.0 ? -y[j] : y[j]) : tail_value(q, tail[j]);
    }
    for (int i = 0; i < m; ++i) v[i] = x[i];
  }
}

}  // namespace torvale::fast
