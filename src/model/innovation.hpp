#pragma once
// The normal density of the innovation, shared by PHIEPS and the node table
// of the quadrature so both give the same double.
#include <cmath>

namespace torvale::model::detail {

// (2 pi sigma^2)^(-1/2) exp(-eps^2 (0.5 / sigma^2)).
inline double innovation_density(double eps, double sigma, double pi) {
  const double s2 = sigma * sigma;
  return std::pow(2.0 * pi * s2, -0.5) * std::exp(-(eps * eps) * (0.5 / s2));
}

}  // namespace torvale::model::detail
