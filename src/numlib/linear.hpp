#pragma once
// Dense linear algebra on column-major matrices, through LAPACK.
#include <vector>

#include "numlib/errors.hpp"

namespace torvale::numlib {

// What a solve or an inversion found, as a value: the library's routines
// below raise it as their errors, the solvers read it.
enum class LinearStatus {
  solved,           // a result of full accuracy
  ill_conditioned,  // a result that may have lost its digits (error 1, a warning)
  singular,         // no result: NaN (error 2)
  not_finite,       // an entry that is not finite: NaN, and no error
};
struct LinearOutcome {
  LinearStatus status = LinearStatus::solved;
  double rcond = 1.0;  // estimate of the reciprocal 1-norm condition number, when factorised
};

// Work arrays of the LU routines. A caller that inverts many matrices of one
// order keeps one and passes it in, so no inversion allocates after the first.
struct LuWorkspace {
  std::vector<double> lu;
  std::vector<double> work;
  std::vector<int> ipiv;
  std::vector<int> iwork;
};

// DLSARG's solve and DLINRG's inversion without the error state: the outcome
// is returned. Arguments and results as for those routines.
LinearOutcome solve_refined(int n, const double* a, int lda, const double* b, int ipath, double* x);
LinearOutcome invert(int n, const double* a, int lda, double* ainv, int ldainv, LuWorkspace& ws);

// The outcome raised through err as routine's error (its message, and a stop
// where err's actions ask for one); nothing for solved and not_finite.
void raise(ErrorState& err, const char* routine, const LinearOutcome& outcome);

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
void DLINRG(ErrorState& err, int n, const double* a, int lda, double* ainv, int ldainv, LuWorkspace& ws);

}  // namespace torvale::numlib
