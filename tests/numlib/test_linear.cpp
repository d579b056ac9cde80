// Linear solves and inverses, and the error state that reports their failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "numlib/errors.hpp"
#include "numlib/linear.hpp"

namespace torvale::numlib {
namespace {

// Column-major n-by-n matrix from rows, stored with leading dimension ld.
std::vector<double> from_rows(const std::vector<std::vector<double>>& rows, int ld) {
  // Element (i, j) is stored at j * ld + i, so with ld = 5 the entry in row 1, column 2 lands at
  // index 11. ld must be at least the number of rows, or columns would overlap.
  const int n = static_cast<int>(rows.size());
  std::vector<double> a(static_cast<std::size_t>(ld) * n, -999.0);  // padding rows are noise
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(j) * ld + i] = rows[i][j];
  return a;
}

// Returns the largest |(A x - b)_i|, or the same for A^T x - b. With column-major storage a[j *
// lda + i] is A(i, j), so swapping the roles of i and j reads the transpose without building it.
double max_abs_residual(int n, const std::vector<double>& a, int lda, const std::vector<double>& x,
                        const std::vector<double>& b, bool transpose) {
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += (transpose ? a[i * lda + j] : a[j * lda + i]) * x[j];
    worst = std::fmax(worst, std::fabs(s - b[i]));
  }
  return worst;
}

// An error state whose messages go to a string.
struct Captured {
  // The stream is declared before the error state because err keeps writing through the pointer it
  // is given: out is then built first and destroyed last.
  std::ostringstream out;
  ErrorState err;
  Captured() { err.set_stream(&out); }
};

// The second row is exactly twice the first. All the numbers are small integers, so elimination
// reaches a pivot of exactly 0 with no rounding to hide it.
const std::vector<std::vector<double>> kSingular = {{1.0, 2.0}, {2.0, 4.0}};
// Rows differ by 1e-14: reciprocal condition number about 1e-15, far below 100 eps,
// yet the LU factorisation has no zero pivot.
const std::vector<std::vector<double>> kNearlySingular = {{1.0, 1.0}, {1.0, 1.0 + 1e-14}};

struct SolveCase {
  const char* name;
  std::vector<std::vector<double>> rows;
  std::vector<double> solution;
  int lda;
  // 1 solves A x = b and 2 solves A^T x = b; the solver rejects 3.
  int ipath;
};

TEST(Dlsarg, SolvesKnownSystemsForEitherPathAndAnyLeadingDimension) {
  const std::vector<std::vector<double>> a3 = {{4.0, -2.0, 1.0}, {-2.0, 4.0, -2.0}, {1.0, -2.0, 4.0}};
  // The zero in the top left corner makes elimination without a row exchange divide by zero. The
  // matrix is not symmetric, so mixing up the two paths shows: for (-1, 0.5, 2) the right-hand
  // side is (3, -0.5, 7) with A but (6.5, -1.5, 9) with A^T.
  const std::vector<std::vector<double>> nonsym = {{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 5.0}};
  const std::vector<SolveCase> cases = {
      {"1x1", {{4.0}}, {0.25}, 1, 1},
      {"symmetric", a3, {1.0, 2.0, 3.0}, 3, 1},
      {"needs pivoting", nonsym, {-1.0, 0.5, 2.0}, 3, 1},
      {"needs pivoting, padded lda", nonsym, {-1.0, 0.5, 2.0}, 5, 1},
      {"transpose", nonsym, {-1.0, 0.5, 2.0}, 3, 2},
      {"transpose, padded lda", nonsym, {3.0, -4.0, 0.125}, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.rows.size());
    const auto a = from_rows(c.rows, c.lda);
    const auto a_before = a;
    // b from the known solution, for A or A^T as the path says.
    std::vector<double> b(n, 0.0);
    // The matrices and solutions are exact binary fractions, so b carries no rounding error and
    // the tight tolerance below measures the solver alone.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) b[i] += (c.ipath == 2 ? c.rows[j][i] : c.rows[i][j]) * c.solution[j];
    const auto b_before = b;
    std::vector<double> x(n, 0.0);
    Captured cap;
    DLSARG(cap.err, n, a.data(), c.lda, b.data(), c.ipath, x.data());
    EXPECT_EQ(cap.err.ERRCODE(), 0);
    EXPECT_EQ(cap.out.str(), "");
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], c.solution[i], 1e-14) << "element " << i;
    EXPECT_LE(max_abs_residual(n, a, c.lda, x, b, c.ipath == 2), 1e-14);
    // The comparison covers the whole array, so a factorisation done in the caller's storage or a
    // write into the padding rows would both show.
    EXPECT_EQ(a, a_before);
    EXPECT_EQ(b, b_before);
  }
}

TEST(Dlsarg, SolutionMayOverwriteTheRightHandSide) {
  const auto a = from_rows({{2.0, 1.0}, {1.0, 3.0}}, 2);
  std::vector<double> bx = {3.0, 5.0};  // solution (0.8, 1.4)
  ErrorState err;
  // b and x are the same array here, so a solver that went back to b after storing part of x would
  // read solution values instead. The expected numbers check by hand: 2 * 0.8 + 1.4 = 3 and 0.8 +
  // 3 * 1.4 = 5.
  DLSARG(err, 2, a.data(), 2, bx.data(), 1, bx.data());
  EXPECT_NEAR(bx[0], 0.8, 1e-15);
  EXPECT_NEAR(bx[1], 1.4, 1e-15);
}

TEST(Dlsarg, RefinementKeepsModeratelyConditionedSolutionsAccurate) {
  // Hilbert matrix of order 8: condition number about 1.5e10, still below the
  // warning threshold. The backward error after refinement is at rounding level.
  const int n = 8;
  std::vector<double> a(n * n), b(n, 0.0), x(n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) a[j * n + i] = 1.0 / (i + j + 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i] += a[j * n + i];  // solution all ones
  Captured cap;
  DLSARG(cap.err, n, a.data(), n, b.data(), 1, x.data());
  EXPECT_EQ(cap.err.ERRCODE(), 0);
  EXPECT_LE(max_abs_residual(n, a, n, x, b, false), 4e-16 * 8);
  // The error in x may grow with the condition number: 1.5e10 times the rounding unit 2.2e-16 is
  // about 3e-6, hence 1e-5 here, while the residual above must stay within 3.2e-15.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], 1.0, 1e-5);
}

TEST(Dlinrg, InvertsKnownMatrixIntoSeparateStorageAndInPlace) {
  // The second-difference matrix has the inverse (1/4) [3 2 1; 2 4 2; 1 2 3].
  const std::vector<std::vector<double>> rows = {{2.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 2.0}};
  const double inverse[3][3] = {{0.75, 0.5, 0.25}, {0.5, 1.0, 0.5}, {0.25, 0.5, 0.75}};
  struct Case {
    const char* name;
    int lda, ldainv;
    bool in_place;
  };
  for (const Case& c : {Case{"separate", 3, 3, false}, Case{"separate, padded", 4, 6, false},
                        Case{"in place", 3, 3, true}, Case{"in place, padded", 5, 5, true}}) {
    SCOPED_TRACE(c.name);
    auto a = from_rows(rows, c.lda);
    const auto a_before = a;
    // The filler value differs from any entry of the inverse, so writes outside the 3-by-3 block
    // can be recognised afterwards.
    std::vector<double> separate(static_cast<std::size_t>(c.ldainv) * 3, -7.0);
    // For the in-place cases the output pointer is the input matrix itself, and the leading
    // dimension must follow it; the checks below then read either layout through ainv and ld.
    double* ainv = c.in_place ? a.data() : separate.data();
    const int ld = c.in_place ? c.lda : c.ldainv;
    Captured cap;
    DLINRG(cap.err, 3, a.data(), c.lda, ainv, ld);
    EXPECT_EQ(cap.err.ERRCODE(), 0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(ainv[j * ld + i], inverse[i][j], 1e-15) << i << "," << j;
    if (!c.in_place) {
      EXPECT_EQ(a, a_before);
      // Rows 3 up to the leading dimension of the first column are padding. Without padding the
      // loop does not run.
      for (int i = 3; i < c.ldainv; ++i) EXPECT_EQ(separate[i], -7.0) << "padding row " << i << " written";
    } else {
      for (int i = 3; i < c.lda; ++i) EXPECT_EQ(a[i], -999.0) << "padding row " << i << " written";
    }
  }
}

TEST(SingularMatrix, StopsTheRunUnderDefaultActionsWithCode2AndPrintedMessage) {
  const auto a = from_rows(kSingular, 2);
  // This b is consistent with the matrix, (1, 0) being one solution, so the error must come from
  // the matrix and not from the right-hand side.
  const std::vector<double> b = {1.0, 2.0};
  std::vector<double> x(2), ainv(4);
  {
    Captured cap;
    // The exception is caught by hand because its code and text are checked too; the line after
    // the call is reached only if nothing was thrown.
    try {
      DLSARG(cap.err, 2, a.data(), 2, b.data(), 1, x.data());
      ADD_FAILURE() << "DLSARG did not stop";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.code(), kErrSingular);
      EXPECT_STREQ(e.what(), "FATAL    ERROR 2 from DLSARG.  The input matrix is singular.");
    }
    // The code stays readable after the throw, and the printed line is the exception text with
    // "*** " in front and a newline behind.
    EXPECT_EQ(cap.err.ERRCODE(), kErrSingular);
    EXPECT_EQ(cap.out.str(), "*** FATAL    ERROR 2 from DLSARG.  The input matrix is singular.\n");
  }
  {
    Captured cap;
    EXPECT_THROW(DLINRG(cap.err, 2, a.data(), 2, ainv.data(), 2), FatalError);
    EXPECT_EQ(cap.err.ERRCODE(), kErrSingular);
    EXPECT_EQ(cap.out.str(), "*** FATAL    ERROR 2 from DLINRG.  The input matrix is singular.\n");
  }
}

TEST(SingularMatrix, IsSilentUnderAllActionsOffAndLeavesNaNsAndCode2) {
  const auto a = from_rows(kSingular, 2);
  const std::vector<double> b = {1.0, 2.0};
  // The outputs start as ordinary numbers, so the NaNs found later must have been written by the
  // calls.
  std::vector<double> x = {5.0, 5.0}, ainv(4, 5.0);
  Captured cap;
  // The arguments are severity, print and stop. Severity 0 addresses all severities, and 0 for an
  // action turns it off, so a failure can be seen only in the code and the NaNs.
  cap.err.ERSET(0, 0, 0);
  DLSARG(cap.err, 2, a.data(), 2, b.data(), 1, x.data());
  EXPECT_EQ(cap.err.ERRCODE(), kErrSingular);
  for (double v : x) EXPECT_TRUE(std::isnan(v));
  DLINRG(cap.err, 2, a.data(), 2, ainv.data(), 2);
  EXPECT_EQ(cap.err.ERRCODE(), kErrSingular);
  for (double v : ainv) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(cap.out.str(), "");

  // The next operation that succeeds clears the code.
  const auto good = from_rows({{2.0, 0.0}, {0.0, 4.0}}, 2);
  DLSARG(cap.err, 2, good.data(), 2, b.data(), 1, x.data());
  EXPECT_EQ(cap.err.ERRCODE(), 0);

  // Defaults restored: the singular matrix stops again.
  cap.err.ERSET(0, 2, 2);
  EXPECT_THROW(DLSARG(cap.err, 2, a.data(), 2, b.data(), 1, x.data()), FatalError);
}

TEST(IllConditionedMatrix, PrintsAWarningAndStillReturnsTheResult) {
  const auto a = from_rows(kNearlySingular, 2);
  // b holds the row sums, which makes (1, 1) the intended solution. Only the residual is checked,
  // because with this matrix a tiny change in b moves x a long way.
  const std::vector<double> b = {2.0, 2.0 + 1e-14};
  std::vector<double> x(2), ainv(4);
  {
    Captured cap;
    DLSARG(cap.err, 2, a.data(), 2, b.data(), 1, x.data());
    EXPECT_EQ(cap.err.ERRCODE(), kErrIllConditioned);
    // Finding the text at position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(cap.out.str().rfind("*** WARNING  ERROR 1 from DLSARG.  ", 0), 0u) << cap.out.str();
    EXPECT_LE(max_abs_residual(2, a, 2, x, b, false), 1e-15);
  }
  {
    Captured cap;
    DLINRG(cap.err, 2, a.data(), 2, ainv.data(), 2);
    EXPECT_EQ(cap.err.ERRCODE(), kErrIllConditioned);
    EXPECT_EQ(cap.out.str().rfind("*** WARNING  ERROR 1 from DLINRG.  ", 0), 0u) << cap.out.str();
    // A * Ainv is the identity to within the conditioning.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        // With leading dimension 2, a[i] and a[2 + i] are row i of the matrix. The entries of the
        // inverse are near 1e14 and largely cancel in this sum, so only a loose tolerance can
        // hold.
        const double p = a[i] * ainv[j * 2] + a[2 + i] * ainv[j * 2 + 1];
        EXPECT_NEAR(p, i == j ? 1.0 : 0.0, 1e-2) << i << "," << j;
      }
  }
}

TEST(IllConditionedMatrix, WarningThatStopsStillLeavesTheInverseInPlace) {
  const auto a = from_rows(kNearlySingular, 2);
  std::vector<double> ainv(4, 0.0);
  Captured cap;
  // Warnings are now silent but stop the run, so the inverse has to be stored before the error is
  // raised.
  cap.err.ERSET(3, 0, 1);
  EXPECT_THROW(DLINRG(cap.err, 2, a.data(), 2, ainv.data(), 2), FatalError);
  EXPECT_EQ(cap.out.str(), "");
  // The determinant is about 1e-14, so the first entry is about 1 / 1e-14. The array started at
  // zero, which rules out a leftover value.
  EXPECT_GT(std::fabs(ainv[0]), 1e13);  // about 1e14: the inverse was stored
}

TEST(LinearAlgebra, NonFiniteEntriesGiveNaNsWithoutError) {
  const double nan = std::nan("");
  // Stored by columns, so the NaN is in row 1, column 0.
  const std::vector<double> a = {1.0, nan, 0.0, 1.0};
  const std::vector<double> b = {1.0, 1.0};
  std::vector<double> x(2), ainv(4);
  Captured cap;
  DLSARG(cap.err, 2, a.data(), 2, b.data(), 1, x.data());
  EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
  EXPECT_EQ(cap.err.ERRCODE(), 0);
  const std::vector<double> ok = {1.0, 0.0, 0.0, 1.0};
  // Only the first equation is infinite and the matrix is the identity, yet both elements of x are
  // expected to be NaN: one bad entry voids the whole result.
  const std::vector<double> b_inf = {std::numeric_limits<double>::infinity(), 1.0};
  DLSARG(cap.err, 2, ok.data(), 2, b_inf.data(), 1, x.data());
  EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
  DLINRG(cap.err, 2, a.data(), 2, ainv.data(), 2);
  for (double v : ainv) EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(cap.out.str(), "");
}

TEST(LinearAlgebra, RejectsBadArguments) {
  const std::vector<double> a = {1.0, 0.0, 0.0, 1.0}, b = {1.0, 1.0};
  std::vector<double> x(2);
  ErrorState err;
  EXPECT_THROW(DLSARG(err, 2, a.data(), 1, b.data(), 1, x.data()), std::invalid_argument);
  EXPECT_THROW(DLSARG(err, 2, a.data(), 2, b.data(), 3, x.data()), std::invalid_argument);
  // x has room for two numbers, not the four of an inverse, so the leading dimension must be
  // rejected before anything is written.
  EXPECT_THROW(DLINRG(err, 2, a.data(), 2, x.data(), 1), std::invalid_argument);
}

TEST(ErrorState, DefaultActionsBySeverity) {
  struct Case {
    Severity severity;
    const char* line;  // printed text, empty when silent
    bool stops;
  };
  const Case cases[] = {
      {Severity::note, "", false},
      {Severity::alert, "", false},
      {Severity::warning, "*** WARNING  ERROR 7 from TEST.  Message.\n", false},
      {Severity::fatal, "*** FATAL    ERROR 7 from TEST.  Message.\n", true},
      {Severity::terminal, "*** TERMINAL ERROR 7 from TEST.  Message.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.severity));
    Captured cap;
    bool stopped = false;
    try {
      // The code is recorded for silent severities as well, and for those that stop the text is
      // printed before the throw, since it is already in the stream when the exception is caught.
      cap.err.raise(c.severity, 7, "TEST", "Message.");
    } catch (const FatalError& e) {
      stopped = true;
      EXPECT_EQ(e.code(), 7);
    }
    EXPECT_EQ(stopped, c.stops);
    EXPECT_EQ(cap.out.str(), c.line);
    EXPECT_EQ(cap.err.ERRCODE(), 7);
  }
}

TEST(ErrorState, ErsetChangesOneSeverityOrAllAndRestoresDefaults) {
  Captured cap;
  cap.err.ERSET(2, 1, 1);  // alerts now print and stop
  EXPECT_THROW(cap.err.raise(Severity::alert, 1, "A", "x"), FatalError);
  EXPECT_EQ(cap.out.str(), "*** ALERT    ERROR 1 from A.  x\n");
  // Emptying the capture lets the next comparison see only what is printed after this point.
  cap.out.str("");
  cap.err.raise(Severity::note, 1, "N", "x");  // other severities unchanged
  EXPECT_EQ(cap.out.str(), "");

  cap.err.ERSET(4, 1, 0);  // fatal prints but goes on
  cap.err.raise(Severity::fatal, 2, "F", "x");
  EXPECT_EQ(cap.out.str(), "*** FATAL    ERROR 2 from F.  x\n");
  cap.out.str("");

  cap.err.ERSET(0, 0, 0);
  for (Severity s : {Severity::note, Severity::alert, Severity::warning, Severity::fatal, Severity::terminal})
    EXPECT_NO_THROW(cap.err.raise(s, 3, "S", "x"));
  EXPECT_EQ(cap.out.str(), "");

  // Action 2 means the default for that severity, so this also undoes the separate settings made
  // above for alerts and fatal errors.
  cap.err.ERSET(0, 2, 2);
  cap.err.raise(Severity::alert, 1, "A", "x");
  cap.err.raise(Severity::warning, 1, "W", "x");
  EXPECT_THROW(cap.err.raise(Severity::terminal, 1, "T", "x"), FatalError);
  EXPECT_EQ(cap.out.str(), "*** WARNING  ERROR 1 from W.  x\n*** TERMINAL ERROR 1 from T.  x\n");
}

TEST(ErrorState, ErsetRejectsUnknownSeverityOrActionAndKeepsItsSettings) {
  Captured cap;
  // Several tuples pair a bad value with a valid one. In {0, 3, 0} the stop value 0 is acceptable
  // by itself; had it been applied before the print value was refused, the fatal error below would
  // no longer throw.
  for (auto [sev, print, stop] : {std::tuple{6, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, 0, -1}, {4, 0, 3}})
    EXPECT_THROW(cap.err.ERSET(sev, print, stop), std::invalid_argument)
        << sev << " " << print << " " << stop;
  EXPECT_THROW(cap.err.raise(Severity::fatal, 1, "F", "x"), FatalError);  // defaults intact
}

}  // namespace
}  // namespace torvale::numlib
