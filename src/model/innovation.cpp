/*
 * Tabulates the quadrature nodes, weights and normal densities of the innovation for one zmin,
 * zmax and sigma, and measures how much of the density the rule captures.
 */
#include "model/innovation.hpp"

#include "toolbox/bits.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {

using toolbox::same;

void InnovationNodes::build(double zmin, double zmax, double sig, double pi_value) {
  lo = zmin;
  hi = zmax;
  sigma = sig;
  pi = pi_value;
  for (int i = 1; i <= kCount; ++i) {
    const double u = toolbox::gc::node(i, kCount, pi);
    eps[i - 1] = toolbox::gc::on_interval(u, lo, hi);
    weight[i - 1] = toolbox::gc::weight(u);
    density[i - 1] = detail::innovation_density(eps[i - 1], sigma, pi);
  }
  double s = 0.0;
  for (int i = 0; i < kCount; ++i) s = s + density[i] * weight[i];
  // Mapping [-1, 1] to [lo, hi] contributes (hi - lo) / 2 and the rule pi / kCount, hence the
  // divisor 2 * kCount.
  mass = (hi - lo) * pi * s / static_cast<double>(2 * kCount);
  renormalised = 1.0 - mass > kLostMass;
}

bool InnovationNodes::built_for(double zmin, double zmax, double sig) const {
  return same(lo, zmin) && same(hi, zmax) && same(sigma, sig);
}

}  // namespace torvale::model
