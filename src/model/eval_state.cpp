#include "model/eval_state.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "model/innovation.hpp"
#include "numlib/distributions.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {

namespace {
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
}  // namespace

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
}

bool InnovationNodes::built_for(double zmin, double zmax, double sig) const {
  return same(lo, zmin) && same(hi, zmax) && same(sigma, sig);
}

EvalState::EvalState(const ModelState& ms)
    : psicoef(count(ms.ncoef), 0.0),
      pi(numlib::DCONST("pi")),
      prob(count(ms.nz), 0.0),
      resid(count(ms.ncoef), 0.0),
      znode(count(std::max(ms.degree + 1, ms.degree1)), 0.0),
      knode(count(std::max(ms.degree + 1, ms.degree2)), 0.0) {
  quad_.build(ms.zmin, ms.zmax, ms.sigma, pi);
}

const InnovationNodes& EvalState::innovation_nodes(const ModelState& ms) {
  if (!quad_.built_for(ms.zmin, ms.zmax, ms.sigma)) quad_.build(ms.zmin, ms.zmax, ms.sigma, pi);
  return quad_;
}

}  // namespace torvale::model
