/*
 * Sizes the scratch of an evaluation state from the model settings at construction and builds the
 * innovation table there; later requests for that table rebuild it only after zmin, zmax or sigma
 * has changed.
 */
#include "model/eval_state.hpp"

#include <algorithm>

#include "model/chebyshev_lanes.hpp"
#include "numlib/distributions.hpp"

namespace torvale::model {

namespace {
// A negative count would wrap to a huge size in the cast, so it gives an empty vector instead.
std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }
}  // namespace

EvalState::EvalState(const ModelState& ms)
    : psicoef(count(ms.ncoef), 0.0),
      pi(numlib::DCONST("pi")),
      prob(count(ms.nz), 0.0),
      resid(count(ms.ncoef), 0.0),
      znode(count(std::max(ms.degree + 1, ms.degree1)), 0.0),
      knode(count(std::max(ms.degree + 1, ms.degree2)), 0.0),
      grid(ms.lsq && ms.znodes > 0 && ms.knodes > 0
               ? static_cast<std::size_t>(ms.znodes) * static_cast<std::size_t>(ms.knodes)
               : 0,
           0.0),
      nodes(static_cast<std::size_t>(padded_points(std::max(InnovationNodes::kCount, ms.nz)))),
      tables(ms) {
  quad_.build(ms.zmin, ms.zmax, ms.sigma, pi);
}

const InnovationNodes& EvalState::innovation_nodes(const ModelState& ms) {
  if (!quad_.built_for(ms.zmin, ms.zmax, ms.sigma)) quad_.build(ms.zmin, ms.zmax, ms.sigma, pi);
  return quad_;
}

}  // namespace torvale::model
