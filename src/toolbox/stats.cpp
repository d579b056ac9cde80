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
  return std::sqrt(ss / (n - 1));
}

void MYSTAT(int n, const double* x, double s[4]) {
  if (n < 1) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s[0] = s[1] = s[2] = s[3] = nan;
    return;
  }
  // Start from x(1) and move only on a strict improvement, so a NaN after the
  // first element never becomes the minimum or the maximum.
  double lo = x[0];
  double hi = x[0];
  for (int i = 1; i < n; ++i) {
    if (x[i] < lo) lo = x[i];
    if (x[i] > hi) hi = x[i];
  }
  s[0] = lo;
  s[1] = hi;
  s[2] = mean(n, x);
  s[3] = STDEV(n, x);
}

}  // namespace torvale::toolbox
