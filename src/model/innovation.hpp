#pragma once
// The innovation of log productivity at the nodes of the quadrature, and its
// normal density, shared by PHIEPS and the node table so both give the same
// double.
#include <cmath>

namespace torvale::model {

namespace detail {

// (2 pi sigma^2)^(-1/2) exp(-eps^2 (0.5 / sigma^2)).
inline double innovation_density(double eps, double sigma, double pi) {
  const double s2 = sigma * sigma;
  return std::pow(2.0 * pi * s2, -0.5) * std::exp(-(eps * eps) * (0.5 / s2));
}

}  // namespace detail

// Nodes of the expectation over the innovation: 100 Gauss-Chebyshev nodes on
// [zmin, zmax] with their weights sqrt(1 - u^2) and the normal density of the
// innovation at each node. Every value is the double that GC_INT1 and PHIEPS
// compute per call, so integrating with the table gives the same result bit
// for bit.
struct InnovationNodes {
  static constexpr int kCount = 100;

  double lo = 0.0, hi = 0.0, sigma = 0.0;  // what the table was built for
  double pi = 0.0;                         // DCONST("pi")
  double eps[kCount] = {};
  double weight[kCount] = {};
  double density[kCount] = {};

  void build(double zmin, double zmax, double sig, double pi_value);
  bool built_for(double zmin, double zmax, double sig) const;
};

}  // namespace torvale::model
