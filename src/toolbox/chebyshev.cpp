/*
 * Maps both coordinates from their box to [-1, 1] and sums the series with the shared kernels; a
 * point outside the box is extrapolated, not clamped.
 */
#include "toolbox/chebyshev.hpp"

#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::toolbox {

double CHEBEVAL2(const double* a, int d, const double x[2], const double b[4]) {
  // With b = {0, 10, 4, 20}, the point {1, 15} maps to x1 = -0.5 and x2 = 0.
  const double x1 = cheb::map(x[0], b[0], b[2]);
  const double x2 = cheb::map(x[1], b[1], b[3]);
  return cheb::complete(a, d, x1, x2);
}

double CHEBEVAL3(const double* A, const int d[2], const double x[2], const double b[4]) {
  const double x1 = cheb::map(x[0], b[0], b[2]);
  const double x2 = cheb::map(x[1], b[1], b[3]);
  // Column-major: A(i,j) at (j-1)*d(1) + i.
  return cheb::tensor(A, d[0], d[1], 1, d[0], x1, x2);
}

}  // namespace torvale::toolbox
