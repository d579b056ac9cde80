#pragma once
// Reference forms of the policy's polynomial, in the calling forms its users
// know from papers and old programs: a point in its own scale, a box, and
// the coefficients of each basis as the literature lays them out. The tests
// hold the model's sums against them; the program itself evaluates through
// model/chebyshev_sums.hpp. A box b is 2x2 column-major: b[0] lower of
// variable 1, b[1] lower of variable 2, b[2] upper of variable 1, b[3] upper
// of variable 2.
#include <vector>

#include "model/basis.hpp"
#include "model/chebyshev_sums.hpp"
#include "toolbox/chebyshev.hpp"

namespace torvale::toolbox {

// Complete basis of total degree d; a in the layout ln k-major (power of the
// second variable outer, of the first inner). x: values in their own scale.
inline double CHEBEVAL2(const double* a, int d, const double x[2], const double b[4]) {
  return model::basis_sum(model::Basis::complete_of(d), a, cheb::map(x[0], b[0], b[2]),
                          cheb::map(x[1], b[1], b[3]));
}

// Tensor basis d[0] x d[1]; A column-major d[0] x d[1] (A(i,j) at (j-1)*d[0]+i-1),
// read as the basis' z-major layout holds it.
inline double CHEBEVAL3(const double* A, const int d[2], const double x[2], const double b[4]) {
  std::vector<double> a(static_cast<std::size_t>(d[0]) * static_cast<std::size_t>(d[1]));
  for (int i = 0; i < d[0]; ++i)
    for (int j = 0; j < d[1]; ++j)
      a[static_cast<std::size_t>(i) * static_cast<std::size_t>(d[1]) + static_cast<std::size_t>(j)] =
          A[static_cast<std::size_t>(j) * static_cast<std::size_t>(d[0]) + static_cast<std::size_t>(i)];
  return model::basis_sum(model::Basis::tensor(d[0], d[1]), a.data(), cheb::map(x[0], b[0], b[2]),
                          cheb::map(x[1], b[1], b[3]));
}

}  // namespace torvale::toolbox
