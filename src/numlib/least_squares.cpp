/*
 * Solves a least-squares problem by handing copies of A and b to LAPACK's dgels, and writes x only
 * once the solve has succeeded.
 */
#include "numlib/least_squares.hpp"

#include <cmath>
#include <cstddef>

extern "C" void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
                       const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
                       std::size_t trans_len);

namespace torvale::numlib {

bool least_squares(int m, int n, const double* a, const double* b, double* x, LeastSquaresWork& work) {
  if (m < n || n < 1) return false;
  const std::size_t cells = static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < cells; ++i)
    if (!std::isfinite(a[i])) return false;
  for (int i = 0; i < m; ++i)
    if (!std::isfinite(b[i])) return false;
  // dgels overwrites both arrays, A with its factors and b with the solution.
  work.a.assign(a, a + cells);
  work.b.assign(b, b + m);
  const int nrhs = 1;
  int info = 0;
  int lwork = -1;
  double size = 0.0;
  // With lwork = -1 this only reports the preferred workspace length in size; nothing is solved
  // yet.
  dgels_("N", &m, &n, &nrhs, work.a.data(), &m, work.b.data(), &m, &size, &lwork, &info, 1);
  lwork = static_cast<int>(size);
  if (lwork < 1) lwork = 1;
  if (work.lapack.size() < static_cast<std::size_t>(lwork))
    work.lapack.resize(static_cast<std::size_t>(lwork));
  dgels_("N", &m, &n, &nrhs, work.a.data(), &m, work.b.data(), &m, work.lapack.data(), &lwork, &info, 1);
  if (info != 0) return false;
  // The solution takes the first n of b's m entries; the rest relate to the residual.
  for (int i = 0; i < n; ++i) x[i] = work.b[static_cast<std::size_t>(i)];
  return true;
}

}  // namespace torvale::numlib
