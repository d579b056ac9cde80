#pragma once
// Linear least squares through LAPACK.
#include <vector>

namespace torvale::numlib {

// x minimising ||A x - b||_2 for the m x n column-major A (m >= n), by
// LAPACK's QR (dgels). A and b are not changed. Returns false when A does
// not have full rank or an entry is not finite; x is then unchanged.
// `work` is the caller's storage, so that repeated solves do not allocate.
struct LeastSquaresWork {
  std::vector<double> a, b, lapack;
};
bool least_squares(int m, int n, const double* a, const double* b, double* x, LeastSquaresWork& work);

}  // namespace torvale::numlib
