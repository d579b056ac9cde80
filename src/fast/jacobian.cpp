/*
 * Builds a closure that first fills the pool's collocation states, then lets the team compute one
 * row of derivatives per state. Each thread works in its own EvalState and writes only its row's
 * entries of J. The closure holds ms and pool by reference, so both must outlive it.
 */
#include "fast/jacobian.hpp"

#include <algorithm>
#include <cstddef>

#include "fast/residual.hpp"
#include "model/systems.hpp"

namespace torvale::fast {

model::JacobianFn collocation_jacobian(const model::ModelState& ms, model::EvalPool& pool) {
  return [&ms, &pool](int n, const double* x, double* J) {
    model::collocation_states(ms, pool.zs.data(), pool.ks.data());
    pool.team().for_each(n, [&](int r, int t) {
      model::EvalState& es = pool.state(t);
      es.load_coefficients(x, n);
      if (es.resid.size() < static_cast<std::size_t>(n)) es.resid.resize(static_cast<std::size_t>(n));
      double* row = es.resid.data();
      const std::size_t u = static_cast<std::size_t>(r);
      pool.flags[u] = residual_row(ms, es, pool.zs[u], pool.ks[u], row).failed;
      for (int l = 0; l < n; ++l) J[static_cast<std::size_t>(l) * static_cast<std::size_t>(n) + u] = row[l];
    });
    // Needs n >= 1, or the index wraps; flags must already hold n entries, since nothing here
    // grows it.
    return model::status_of(pool.flags[static_cast<std::size_t>(n) - 1] != 0);
  };
}

}  // namespace torvale::fast
