#pragma once
// e^x and ln x for many x at once by SLEEF's deterministic ("cinz")
// functions: four lanes on processors with AVX, two on plain x86-64, one at a
// time for the rest. The three give the same bits (they share one algorithm
// without fused multiply-adds), so no result depends on the processor, and
// each is within one ulp.

namespace torvale::fast {

// y[i] = e^(x[i]) for i < n; x and y may be the same array.
void exp_all(const double* x, double* y, int n);
// y[i] = ln(x[i]) for i < n; x and y may be the same array.
void log_all(const double* x, double* y, int n);
// The same within 3.5 ulp instead of 1, at half the cost: for the fast
// kernel's ln k, whose error of a few 1e-16 the 1e-12 it keeps absorbs.
void log35_all(const double* x, double* y, int n);
// One value, the same bits as exp_all and log_all.
double exp1(double x);
double log1(double x);

// The widths, each callable where the processor has it (kAvx needs AVX:
// toolbox::has_avx), so that a test can hold them against one another.
enum class Width { kOne, kSse2, kAvx };
void exp_all(const double* x, double* y, int n, Width w);
void log_all(const double* x, double* y, int n, Width w);
void log35_all(const double* x, double* y, int n, Width w);

// The width the processor runs ("AVX", "SSE2").
const char* exp_target();

}  // namespace torvale::fast
