#pragma once
// Chebyshev polynomials of the first kind in two variables.
// A box b is 2x2 column-major: b[0] lower of variable 1, b[1] lower of
// variable 2, b[2] upper of variable 1, b[3] upper of variable 2.

namespace torvale::toolbox {

// Complete basis of total degree d; a in the layout ln k-major (power of the
// second variable outer, of the first inner). x: values in their own scale.
double CHEBEVAL2(const double* a, int d, const double x[2], const double b[4]);

// Tensor basis d[0] x d[1]; A column-major d[0] x d[1] (A(i,j) at (j-1)*d[0]+i-1).
double CHEBEVAL3(const double* A, const int d[2], const double x[2], const double b[4]);

}  // namespace torvale::toolbox
