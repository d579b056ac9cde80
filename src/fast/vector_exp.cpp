/*
 * Runs e^x and ln x over whole arrays through SLEEF, with one loop per vector width written as a
 * macro and expanded for each function and accuracy. Calls without a width go through pointers set
 * once, during static initialisation, from a processor check; calls with a Width pick their loop
 * each time. Points left over after the last full vector go through the one-lane function, so the
 * results stay independent of width and position only while SLEEF's variants agree bit for bit.
 */
#include "fast/vector_exp.hpp"

#include <immintrin.h>

#include "toolbox/processor.hpp"

// SLEEF's header declares its vector functions only when the translation unit
// itself is built for their instruction set; these few are called from
// functions built for it below.
extern "C" {
__attribute__((target("avx"))) __m256d Sleef_cinz_expd4_u10avx(__m256d);
__m128d Sleef_cinz_expd2_u10sse2(__m128d);
double Sleef_cinz_expd1_u10purec(double);
__attribute__((target("avx"))) __m256d Sleef_cinz_logd4_u10avx(__m256d);
__m128d Sleef_cinz_logd2_u10sse2(__m128d);
double Sleef_cinz_logd1_u10purec(double);
__attribute__((target("avx"))) __m256d Sleef_cinz_logd4_u35avx(__m256d);
__m128d Sleef_cinz_logd2_u35sse2(__m128d);
double Sleef_cinz_logd1_u35purec(double);
}

namespace torvale::fast {

namespace {

// One function f (of accuracy u) at every point, four, two or one lanes at a time.
#define TORVALE_ALL_AVX(f, u)                                                                              \
  int i = 0;                                                                                               \
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(y + i, Sleef_cinz_##f##d4_##u##avx(_mm256_loadu_pd(x + i))); \
  for (; i < n; ++i) y[i] = Sleef_cinz_##f##d1_##u##purec(x[i]);
#define TORVALE_ALL_ONE(f, u) \
  for (int i = 0; i < n; ++i) y[i] = Sleef_cinz_##f##d1_##u##purec(x[i]);
// With n = 7, three pairs cover 0 to 5 and the one-lane call takes 6; the AVX form takes 0 to 3
// together and 4 to 6 singly. Each step loads its points before storing them, so y may be x
// itself, but not x shifted by an element.
#define TORVALE_ALL_SSE2(f, u)                                                                        \
  int i = 0;                                                                                          \
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(y + i, Sleef_cinz_##f##d2_##u##sse2(_mm_loadu_pd(x + i))); \
  for (; i < n; ++i) y[i] = Sleef_cinz_##f##d1_##u##purec(x[i]);

// The attribute confines AVX instructions to this function, so the file still runs on processors
// without them; call it only where AVX is present.
__attribute__((target("avx"))) void exp_avx(const double* x, double* y, int n) { TORVALE_ALL_AVX(exp, u10) }
void exp_sse2(const double* x, double* y, int n) { TORVALE_ALL_SSE2(exp, u10) }
void exp_one(const double* x, double* y, int n) { TORVALE_ALL_ONE(exp, u10) }
__attribute__((target("avx"))) void log_avx(const double* x, double* y, int n) { TORVALE_ALL_AVX(log, u10) }
void log_sse2(const double* x, double* y, int n) { TORVALE_ALL_SSE2(log, u10) }
void log_one(const double* x, double* y, int n) { TORVALE_ALL_ONE(log, u10) }
__attribute__((target("avx"))) void log35_avx(const double* x, double* y, int n) { TORVALE_ALL_AVX(log, u35) }
void log35_sse2(const double* x, double* y, int n) { TORVALE_ALL_SSE2(log, u35) }
void log35_one(const double* x, double* y, int n) { TORVALE_ALL_ONE(log, u35) }

using AllFn = void (*)(const double*, double*, int);

// Chosen once; not by an ifunc, which the sanitizers' builds cannot run.
const bool kAvx = toolbox::has_avx();
// These pointers must stay below kAvx, since initialisation follows the order of definition.
const AllFn chosen_exp = kAvx ? exp_avx : exp_sse2;
const AllFn chosen_log = kAvx ? log_avx : log_sse2;
const AllFn chosen_log35 = kAvx ? log35_avx : log35_sse2;

}  // namespace

void exp_all(const double* x, double* y, int n) { chosen_exp(x, y, n); }
void log_all(const double* x, double* y, int n) { chosen_log(x, y, n); }
void log35_all(const double* x, double* y, int n) { chosen_log35(x, y, n); }

// Width::kAvx is not checked against the processor here.
void exp_all(const double* x, double* y, int n, Width w) {
  (w == Width::kAvx ? exp_avx : w == Width::kSse2 ? exp_sse2 : exp_one)(x, y, n);
}
void log_all(const double* x, double* y, int n, Width w) {
  (w == Width::kAvx ? log_avx : w == Width::kSse2 ? log_sse2 : log_one)(x, y, n);
}
void log35_all(const double* x, double* y, int n, Width w) {
  (w == Width::kAvx ? log35_avx : w == Width::kSse2 ? log35_sse2 : log35_one)(x, y, n);
}

// Needs no pointer, so it works even before static initialisation.
double exp1(double x) { return Sleef_cinz_expd1_u10purec(x); }
double log1(double x) { return Sleef_cinz_logd1_u10purec(x); }

const char* exp_target() { return kAvx ? "AVX" : "SSE2"; }

}  // namespace torvale::fast
