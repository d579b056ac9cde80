#include "numlib/sort.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace torvale::numlib {

namespace {

void check_stride(int incx, const char* routine) {
  if (incx <= 0) throw std::invalid_argument(std::string(routine) + ": the stride incx must be positive");
}

// First index (1-based) whose element is preferred by better(); NaNs are
// passed over unless every element is NaN, in which case the first is taken.
template <class Better>
int first_extreme(int n, const double* x, int incx, Better better) {
  if (n <= 0) return 0;
  int best = 0;
  for (int i = 0; i < n; ++i) {
    const double v = x[static_cast<long>(i) * incx];
    if (std::isnan(v)) continue;
    if (best == 0 || better(v, x[static_cast<long>(best - 1) * incx])) best = i + 1;
  }
  return best == 0 ? 1 : best;
}

}  // namespace

int IXMIN(int n, const double* x, int incx) {
  check_stride(incx, "IXMIN");
  return first_extreme(n, x, incx, [](double a, double b) { return a < b; });
}

int IXMAX(int n, const double* x, int incx) {
  check_stride(incx, "IXMAX");
  return first_extreme(n, x, incx, [](double a, double b) { return a > b; });
}

void DSORTQX(char order, int n, const double* x, int incx, int* index) {
  check_stride(incx, "DSORTQX");
  if (order != 'A' && order != 'a' && order != 'D' && order != 'd') {
    throw std::invalid_argument("DSORTQX: the order must be 'A' (ascending) or 'D' (descending)");
  }
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) index[i] = i + 1;
  auto at = [&](int k) { return x[static_cast<long>(k - 1) * incx]; };
  const bool ascending = order == 'A' || order == 'a';
  // NaNs go last in either order, keeping their own order; this keeps the
  // comparison a strict weak ordering.
  auto before = [&](int i, int j) {
    const double a = at(i), b = at(j);
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return ascending ? a < b : a > b;
  };
  std::stable_sort(index, index + n, before);
}

}  // namespace torvale::numlib
