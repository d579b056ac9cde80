#pragma once
// Gauss-Hermite quadrature of the standard normal distribution.
#include <vector>

namespace torvale::diagnostics {

// E[f(x)], x standard normal, approximated by sum_i weight[i] f(node[i]):
// exact for polynomials of degree up to 2n - 1. Nodes in increasing order;
// the weights sum to one up to rounding.
struct NormalRule {
  std::vector<double> node;
  std::vector<double> weight;
};

// The n-node rule by the method of Golub and Welsch: the nodes are the
// eigenvalues of the symmetric tridiagonal Jacobi matrix of the probabilists'
// Hermite polynomials (zero diagonal, sqrt(i) off the diagonal) and each
// weight is the squared first component of its normalised eigenvector
// (LAPACK dstev). Throws std::invalid_argument for n < 1 and
// std::runtime_error when the eigenvalue iteration fails.
NormalRule gauss_hermite_normal(int n);

}  // namespace torvale::diagnostics
