/*
 * Computes the range, mean and sample deviation of caller-owned arrays, keeping no state between
 * calls. MYSTAT combines extremes, mean and STDEV, each scanning the data anew. STDEV3 repeats
 * STDEV's arithmetic over three series in shared loops.
 */
#include "toolbox/stats.hpp"

#include <cmath>
#include <limits>

namespace torvale::toolbox {

namespace {
double mean(int n, const double* x) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i];
  return s / n;
}
}  // namespace

// Reads x[0] before testing n, so the caller must rule out an empty series; a NaN there stays in
// both fields.
Extremes extremes(int n, const double* x) {
  Extremes e{x[0], x[0]};
  for (int i = 1; i < n; ++i) {
    if (x[i] < e.lo) e.lo = x[i];
    if (x[i] > e.hi) e.hi = x[i];
  }
  return e;
}

// Two passes (the mean first, then the squared deviations from it): the
// textbook one-pass formula loses every digit when the mean is large.
double STDEV(int n, const double* x) {
  if (n < 2) return std::numeric_limits<double>::quiet_NaN();  // no deviation from one value
  const double m = mean(n, x);
  double ss = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dev = x[i] - m;
    ss += dev * dev;
  }
  // For 2, 4, 6: m is 4, ss is 8 and the result is sqrt(8 / 2) = 2.
  return std::sqrt(ss / (n - 1));
}

void STDEV3(int n, const double* const x[3], double sd[3]) {
  if (n < 2) {
    sd[0] = sd[1] = sd[2] = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double* a = x[0];
  const double* b = x[1];
  const double* c = x[2];
  double sa = 0.0, sb = 0.0, sc = 0.0;
  // Adds in the order mean() does, since regrouping could change the last bits.
  for (int i = 0; i < n; ++i) {
    sa += a[i];
    sb += b[i];
    sc += c[i];
  }
  const double ma = sa / n, mb = sb / n, mc = sc / n;
  double qa = 0.0, qb = 0.0, qc = 0.0;
  for (int i = 0; i < n; ++i) {
    const double da = a[i] - ma, db = b[i] - mb, dc = c[i] - mc;
    qa += da * da;
    qb += db * db;
    qc += dc * dc;
  }
  sd[0] = std::sqrt(qa / (n - 1));
  sd[1] = std::sqrt(qb / (n - 1));
  sd[2] = std::sqrt(qc / (n - 1));
}

void MYSTAT(int n, const double* x, double s[4]) {
  if (n < 1) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s[0] = s[1] = s[2] = s[3] = nan;
    return;
  }
  const Extremes e = extremes(n, x);
  s[0] = e.lo;
  s[1] = e.hi;
  s[2] = mean(n, x);
  // NaN for a single value, though the other three entries hold that value.
  s[3] = STDEV(n, x);
}

}  // namespace torvale::toolbox
