#pragma once
// Dense linear algebra on column-major matrices, through LAPACK.
#include <vector>

#include "numlib/errors.hpp"

namespace torvale::numlib {

// Solves A x = b (ipath 1) or A^T x = b (ipath 2) by LU with partial pivoting
// and iterative refinement. A singular A raises error 2 (fatal); an
// ill-conditioned one error 1 (warning). A and b are not changed; x may be b.
// When the singular error does not stop, x is all NaN. A matrix or right-hand
// side with a NaN or infinite entry gives NaN in x without an error. A
// leading dimension below n or an ipath other than 1 or 2 throws
// std::invalid_argument.
void DLSARG(ErrorState& err, int n, const double* a, int lda, const double* b, int ipath, double* x);

// Ainv = A^-1 by LU with partial pivoting; ainv may be a itself.
// Singular: error 2 (fatal; Ainv all NaN when it does not stop), ill-conditioned:
// error 1 (warning, raised after Ainv is stored). Non-finite entries give NaN.
void DLINRG(ErrorState& err, int n, const double* a, int lda, double* ainv, int ldainv);

// Work arrays of the LU routines. A caller that inverts many matrices of one
// order keeps one and passes it in, so no inversion allocates after the first.
struct LuWorkspace {
  std::vector<double> lu;
  std::vector<double> work;
  std::vector<int> ipiv;
  std::vector<int> iwork;
};
void DLINRG(ErrorState& err, int n, const double* a, int lda, double* ainv, int ldainv, LuWorkspace& ws);

}  // namespace torvale::numlib
