#pragma once
// Index of extremes and an indexed, stable sort. Indices are 1-based; incx
// must be positive (std::invalid_argument otherwise). NaNs are passed over by
// IXMIN/IXMAX (index 1 when all are NaN) and sorted last, in their order.

namespace torvale::numlib {

int IXMIN(int n, const double* x, int incx);  // first smallest of x(1), x(1+incx), ...; 0 when n <= 0
int IXMAX(int n, const double* x, int incx);  // first largest
// index(1..n) lists x ascending ('A') or descending ('D'); ties keep their order; x unchanged.
void DSORTQX(char order, int n, const double* x, int incx, int* index);

}  // namespace torvale::numlib
