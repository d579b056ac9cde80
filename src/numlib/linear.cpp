#include "numlib/linear.hpp"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

// LAPACK, Fortran calling convention: everything by reference, and the hidden
// length of each character argument passed at the end.
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, std::size_t trans_len);
void dgerfs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const double* af, const int* ldaf, const int* ipiv, const double* b, const int* ldb, double* x,
             const int* ldx, double* ferr, double* berr, double* work, int* iwork, int* info,
             std::size_t trans_len);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, std::size_t norm_len);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
}

namespace torvale::numlib {

namespace {

// Below this estimate of the reciprocal 1-norm condition number a matrix is
// reported as ill-conditioned: the solution may have lost all its digits.
constexpr double kIllConditioned = 100.0 * DBL_EPSILON;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void check_args(const char* routine, int n, int lda, const char* what) {
  if (n < 0) throw std::invalid_argument(std::string(routine) + ": the order n must not be negative");
  if (lda < (n > 1 ? n : 1)) {
    throw std::invalid_argument(std::string(routine) + ": the leading dimension " + what +
                                " must be at least n");
  }
}

// Copies the n-by-n matrix a (leading dimension lda) into a dense n-by-n
// array; false when an entry is not finite.
bool copy_finite(int n, const double* a, int lda, std::vector<double>& out) {
  out.resize(static_cast<std::size_t>(n) * n);
  bool finite = true;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double v = a[static_cast<std::size_t>(j) * lda + i];
      if (!std::isfinite(v)) finite = false;
      out[static_cast<std::size_t>(j) * n + i] = v;
    }
  }
  return finite;
}

double one_norm(int n, const std::vector<double>& a) {
  double best = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += std::fabs(a[static_cast<std::size_t>(j) * n + i]);
    if (s > best) best = s;
  }
  return best;
}

// Reciprocal 1-norm condition number of the matrix whose LU factors are lu.
double reciprocal_condition(int n, const std::vector<double>& lu, double anorm, std::vector<double>& work,
                            std::vector<int>& iwork) {
  double rcond = 0.0;
  int info = 0;
  if (work.size() < 4 * static_cast<std::size_t>(n)) work.resize(4 * static_cast<std::size_t>(n));
  if (iwork.size() < static_cast<std::size_t>(n)) iwork.resize(static_cast<std::size_t>(n));
  dgecon_("1", &n, lu.data(), &n, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  return rcond;
}

double reciprocal_condition(int n, const std::vector<double>& lu, double anorm) {
  std::vector<double> work;
  std::vector<int> iwork;
  return reciprocal_condition(n, lu, anorm, work, iwork);
}

LinearOutcome failed(double* x, int count, LinearStatus status) {
  for (int i = 0; i < count; ++i) x[i] = kNaN;
  return {status, 0.0};
}

LinearOutcome judged(double rcond) {
  return {rcond < kIllConditioned ? LinearStatus::ill_conditioned : LinearStatus::solved, rcond};
}

}  // namespace

void raise(ErrorState& err, const char* routine, const LinearOutcome& outcome) {
  switch (outcome.status) {
    case LinearStatus::singular:
      err.raise(Severity::fatal, kErrSingular, routine, "The input matrix is singular.");
      break;
    case LinearStatus::ill_conditioned: {
      char text[160];
      std::snprintf(text, sizeof text,
                    "The input matrix is too ill-conditioned. An estimate of the reciprocal of its L1 "
                    "condition number is RCOND = %.3e. The result might not be accurate.",
                    outcome.rcond);
      err.raise(Severity::warning, kErrIllConditioned, routine, text);
      break;
    }
    case LinearStatus::solved:
    case LinearStatus::not_finite:
      break;
  }
}

LinearOutcome solve_refined(int n, const double* a, int lda, const double* b, int ipath, double* x) {
  check_args("DLSARG", n, lda, "lda");
  if (ipath != 1 && ipath != 2)
    throw std::invalid_argument("DLSARG: ipath must be 1 (A x = b) or 2 (A^T x = b)");
  if (n == 0) return {};

  std::vector<double> lu;
  bool finite = copy_finite(n, a, lda, lu);
  for (int i = 0; i < n; ++i) finite = finite && std::isfinite(b[i]);
  // Nothing to factorise: the failure travels on as NaN.
  if (!finite) return failed(x, n, LinearStatus::not_finite);
  const std::vector<double> original = lu;
  const double anorm = one_norm(n, lu);

  std::vector<int> ipiv(static_cast<std::size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, lu.data(), &n, ipiv.data(), &info);
  if (info > 0) return failed(x, n, LinearStatus::singular);

  const char trans = ipath == 1 ? 'N' : 'T';
  const int nrhs = 1;
  // b may share storage with x, so keep a copy of it for the refinement.
  const std::vector<double> rhs(b, b + n);
  std::vector<double> sol = rhs;
  dgetrs_(&trans, &n, &nrhs, lu.data(), &n, ipiv.data(), sol.data(), &n, &info, 1);

  // One or more steps of iterative refinement with residuals of the original A.
  double ferr = 0.0, berr = 0.0;
  std::vector<double> work(3 * static_cast<std::size_t>(n));
  std::vector<int> iwork(static_cast<std::size_t>(n));
  dgerfs_(&trans, &n, &nrhs, original.data(), &n, lu.data(), &n, ipiv.data(), rhs.data(), &n, sol.data(), &n,
          &ferr, &berr, work.data(), iwork.data(), &info, 1);
  for (int i = 0; i < n; ++i) x[i] = sol[i];
  return judged(reciprocal_condition(n, lu, anorm));
}

void DLSARG(ErrorState& err, int n, const double* a, int lda, const double* b, int ipath, double* x) {
  err.begin_operation();
  raise(err, "DLSARG", solve_refined(n, a, lda, b, ipath, x));
}

void DLINRG(ErrorState& err, int n, const double* a, int lda, double* ainv, int ldainv) {
  LuWorkspace ws;
  DLINRG(err, n, a, lda, ainv, ldainv, ws);
}

void DLINRG(ErrorState& err, int n, const double* a, int lda, double* ainv, int ldainv, LuWorkspace& ws) {
  err.begin_operation();
  raise(err, "DLINRG", invert(n, a, lda, ainv, ldainv, ws));
}

LinearOutcome invert(int n, const double* a, int lda, double* ainv, int ldainv, LuWorkspace& ws) {
  check_args("DLINRG", n, lda, "lda");
  check_args("DLINRG", n, ldainv, "ldainv");
  if (n == 0) return {};

  // Work on a private copy, so ainv may be a itself (with any leading dimension).
  std::vector<double>& lu = ws.lu;
  const bool finite = copy_finite(n, a, lda, lu);
  auto store = [&](const std::vector<double>& m) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        ainv[static_cast<std::size_t>(j) * ldainv + i] = m[static_cast<std::size_t>(j) * n + i];
  };
  auto store_nan = [&](LinearStatus status) {
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) ainv[static_cast<std::size_t>(j) * ldainv + i] = kNaN;
    return LinearOutcome{status, 0.0};
  };
  if (!finite) return store_nan(LinearStatus::not_finite);
  const double anorm = one_norm(n, lu);

  ws.ipiv.resize(static_cast<std::size_t>(n));
  int info = 0;
  dgetrf_(&n, &n, lu.data(), &n, ws.ipiv.data(), &info);
  if (info > 0) return store_nan(LinearStatus::singular);
  const double rcond = reciprocal_condition(n, lu, anorm, ws.work, ws.iwork);

  // Workspace query, then the inverse from the LU factors.
  int lwork = -1;
  double query = 0.0;
  dgetri_(&n, lu.data(), &n, ws.ipiv.data(), &query, &lwork, &info);
  lwork = static_cast<int>(query);
  if (lwork < 4 * n) lwork = 4 * n;
  if (ws.work.size() < static_cast<std::size_t>(lwork)) ws.work.resize(static_cast<std::size_t>(lwork));
  dgetri_(&n, lu.data(), &n, ws.ipiv.data(), ws.work.data(), &lwork, &info);
  // The inverse is stored before any warning is raised: a caller that made
  // warnings stop still finds it in place.
  store(lu);
  return judged(rcond);
}

}  // namespace torvale::numlib
