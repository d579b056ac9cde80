#include "fast/vector_exp.hpp"

#include <immintrin.h>

// SLEEF's header declares its vector functions only when the translation unit
// itself is built for their instruction set; these few are called from
// functions built for it below.
extern "C" {
__attribute__((target("avx"))) __m256d Sleef_cinz_expd4_u10avx(__m256d);
__m128d Sleef_cinz_expd2_u10sse2(__m128d);
double Sleef_cinz_expd1_u10purec(double);
}

namespace torvale::fast {

namespace {

__attribute__((target("avx"))) void exp_avx(const double* x, double* y, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_cinz_expd4_u10avx(_mm256_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_cinz_expd1_u10purec(x[i]);
}

void exp_sse2(const double* x, double* y, int n) {
  int i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_expd2_u10sse2(_mm_loadu_pd(x + i)));
  for (; i < n; ++i) y[i] = Sleef_cinz_expd1_u10purec(x[i]);
}

using ExpFn = void (*)(const double*, double*, int);

ExpFn choose() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") ? exp_avx : exp_sse2;
}

const ExpFn chosen = choose();

}  // namespace

void exp_all(const double* x, double* y, int n) { chosen(x, y, n); }

double exp1(double x) { return Sleef_cinz_expd1_u10purec(x); }

const char* exp_target() { return chosen == exp_avx ? "AVX" : "SSE2"; }

}  // namespace torvale::fast
