#pragma once
// exp and pow as the C library computes them, without the wrapper that
// tests each result afterwards to set errno. glibc's exported exp and pow
// call the same inner function (the one chosen for the processor) and
// return its value untouched; their tests took a third of the time of pow
// (17 -> 11 ns a call here) and a quarter of exp's. The inner functions stay
// exported for old programs as __pow_finite and __exp_finite, which the
// build finds and binds to by version; without them these are std::exp and
// std::pow. Torvale never reads errno after arithmetic. Only for runtime
// arguments: the compiler folds std::pow and std::exp of constants itself.
#include <cmath>

#if defined(TORVALE_LIBM_KERNELS)
extern "C" double torvale_libm_exp_kernel(double) noexcept;
extern "C" double torvale_libm_pow_kernel(double, double) noexcept;
__asm__(".symver torvale_libm_exp_kernel,__exp_finite@GLIBC_2.15");
__asm__(".symver torvale_libm_pow_kernel,__pow_finite@GLIBC_2.15");
#endif

namespace torvale::toolbox::libm {

inline double exp(double x) {
#if defined(TORVALE_LIBM_KERNELS)
  return torvale_libm_exp_kernel(x);
#else
  return std::exp(x);
#endif
}

inline double pow(double x, double y) {
#if defined(TORVALE_LIBM_KERNELS)
  return torvale_libm_pow_kernel(x, y);
#else
  return std::pow(x, y);
#endif
}

}  // namespace torvale::toolbox::libm
