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
  // The rule's own integral of the density over [lo, hi], summed as the
  // expectations sum. Where the interval is narrow against sigma (low
  // persistence puts +-size sd(z) at a few sd of the innovation) the mass
  // beyond it is lost to every expectation and acts as a discount factor
  // beta (1 - m): consumption then misses by a percent with Euler errors that
  // cannot show it. The expectations are divided by this mass where it
  // lacks more than kLostMass; below, they stay as they always were (the
  // examples lose at most about 6e-12).
  static constexpr double kLostMass = 1e-9;
  double mass = 1.0;
  bool renormalised = false;

  void build(double zmin, double zmax, double sig, double pi_value);
  bool built_for(double zmin, double zmax, double sig) const;
};

}  // namespace torvale::model
