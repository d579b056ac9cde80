/*
 * Sets up the per-thread states and shared scratch buffers, and adds up the states' residual
 * counts.
 */
#include "model/eval_pool.hpp"

#include <algorithm>

namespace torvale::model {

EvalPool::EvalPool(const ModelState& ms, const toolbox::Team& team) : team_(&team) {
  // Each thread makes (and first touches) its own state.
  states_.resize(static_cast<std::size_t>(team.size()));
  team.for_each(team.size(),
                [&](int t, int) { states_[static_cast<std::size_t>(t)] = std::make_unique<EvalState>(ms); });
  // Multiplied in 64 bits. The buffers serve both integration nodes and residuals, so the larger
  // count sets their size: 40 x 30 nodes against 15 coefficients gives 1200.
  const long long grid =
      ms.lsq && ms.znodes > 0 && ms.knodes > 0 ? static_cast<long long>(ms.znodes) * ms.knodes : 0;
  const std::size_t n = static_cast<std::size_t>(std::max<long long>({grid, ms.ncoef, 1}));
  values.assign(n, 0.0);
  flags.assign(n, 0);
  zs.assign(static_cast<std::size_t>(std::max(ms.ncoef, 1)), 0.0);
  ks.assign(zs.size(), 0.0);
}

long long EvalPool::residuals() const {
  long long n = 0;
  for (const auto& s : states_) n += s->residuals;
  return n - discounted_;
}

}  // namespace torvale::model
