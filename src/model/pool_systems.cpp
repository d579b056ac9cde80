/*
 * Evaluates residual systems and fitness objectives in parallel over the pool's team and returns
 * them as callables for the solvers. Work on a single point fills the pool's shared values and
 * flags, one slot per index, and the calling thread reduces them after the loop; batches instead
 * run a whole point per index and write straight to the caller's arrays. The callables hold ms and
 * pool by reference, so both must outlive them, and two calls must not overlap on one pool.
 */
#include "model/pool_systems.hpp"

#include <algorithm>
#include <cmath>

#include "model/residual.hpp"
#include "model/systems.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {

namespace {

// The ncoef collocation residuals at x into pool.values, their flags into
// pool.flags.
void residuals(const ModelState& ms, EvalPool& pool, const double* x, ResidualFn resid) {
  collocation_states(ms, pool.zs.data(), pool.ks.data());
  pool.team().for_each(ms.ncoef, [&](int r, int t) {
    EvalState& es = pool.state(t);
    // Each index loads x itself, since the state of member t may still hold the coefficients of an
    // earlier call.
    es.load_coefficients(x, ms.ncoef);
    const std::size_t u = static_cast<std::size_t>(r);
    const Residual value = resid(ms, es, pool.zs[u], pool.ks[u]);
    pool.values[u] = value.value;
    pool.flags[u] = value.failed;
  });
}

// What the integral of the least-squares objective left: its value and the
// flag of the last residual it evaluated.
struct Integral {
  double value;
  bool flag;
};

// GC_INT2 of RSQ at x, every node at once, then summed and traced in node
// order up to the first NaN; the nodes after it are not counted.
Integral integral(const ModelState& ms, EvalPool& pool, const double* x, ResidualFn resid) {
  const int n[2] = {ms.znodes, ms.knodes};
  const int count = n[0] * n[1];
  {
    // This grid only supplies node coordinates and gets no trace file, so nothing is traced from
    // inside the parallel loop.
    const toolbox::BoxSum grid(ms.intbox, n, nullptr);
    pool.team().for_each(count, [&](int q, int t) {
      EvalState& es = pool.state(t);
      es.load_coefficients(x, ms.ncoef);
      const std::size_t u = static_cast<std::size_t>(q);
      // k varies fastest and the grid counts from 1: with knodes = 3, q = 7 is z node 3 and k node
      // 2.
      const Residual r = squared_residual(ms, es, grid.x1(q / n[1] + 1), grid.x2(q % n[1] + 1), resid);
      pool.values[u] = r.value;
      pool.flags[u] = r.failed;
    });
  }
  toolbox::BoxSum sum(ms.intbox, n, &ms.trace_file);
  for (int q = 0; q < count; ++q) {
    const std::size_t u = static_cast<std::size_t>(q);
    if (!sum.add(q / n[1] + 1, q % n[1] + 1, pool.values[u])) {
      sum.stop();
      // The loop has already evaluated the nodes past the NaN, so they are taken off the count:
      // with 12 nodes and a NaN at q = 4, 7 are discounted.
      pool.discount(count - q - 1);
      return {pool.values[u], pool.flags[u] != 0};
    }
  }
  return {sum.finish(), count > 0 && pool.flags[static_cast<std::size_t>(count) - 1] != 0};
}

}  // namespace

SystemFn collocation_system(const ModelState& ms, EvalPool& pool, ResidualFn resid) {
  return [&ms, &pool, resid](int /*m*/, int /*n*/, const double* x, double* f) {
    residuals(ms, pool, x, resid);
    std::copy(pool.values.begin(), pool.values.begin() + ms.ncoef, f);
    return status_of(pool.flags[static_cast<std::size_t>(ms.ncoef) - 1] != 0);
  };
}

SystemBatchFn collocation_batch(const ModelState& ms, EvalPool& pool, ResidualFn resid) {
  return [&ms, &pool, resid](int m, int n, int count, const double* x, double* f, EvalStatus* status) {
    pool.team().for_each(count, [&](int p, int t) {
      EvalState& es = pool.state(t);
      // The offset is widened to long before it is multiplied by n or m, so the product is not
      // formed in int.
      const long at = static_cast<long>(p);
      status[p] = status_of(collocation_residuals(ms, es, x + at * n, f + at * m, resid));
    });
  };
}

ObjectiveFn least_squares_objective(const ModelState& ms, EvalPool& pool, ResidualFn resid) {
  return [&ms, &pool, resid](int /*n*/, const double* x) {
    const Integral v = integral(ms, pool, x, resid);
    // F1 marks a NaN integral as failed.
    return ObjectiveValue(v.value, status_of(v.flag || std::isnan(v.value)));
  };
}

ObjectiveFn search_fitness(const ModelState& ms, EvalPool& pool, ResidualFn resid) {
  return [&ms, &pool, resid](int n, const double* x) {
    if (ms.lsq) {
      const Integral v = integral(ms, pool, x, resid);
      // A NaN integral becomes -1, but the status follows the flag alone, so an unflagged NaN is
      // not reported as failed here.
      return ObjectiveValue(std::isnan(v.value) ? -1.0 : v.value, status_of(v.flag));
    }
    residuals(ms, pool, x, resid);
    const bool flag = pool.flags[static_cast<std::size_t>(ms.ncoef) - 1] != 0;
    return ObjectiveValue(largest_residual(n, pool.values.data(), flag), status_of(flag));
  };
}

ObjectiveBatchFn search_fitness_batch(const ModelState& ms, EvalPool& pool, ResidualFn resid) {
  return [&ms, &pool, resid](int n, int count, const double* x, ObjectiveValue* values) {
    pool.team().for_each(count, [&](int p, int t) {
      EvalState& es = pool.state(t);
      const double* xp = x + static_cast<long>(p) * n;
      values[p] =
          ms.lsq ? least_squares_fitness(ms, es, n, xp, resid) : collocation_fitness(ms, es, n, xp, resid);
    });
    // Tracing waits until the loop is over and reads the state of the member that owned the last
    // child.
    if (ms.lsq && count > 0) trace_grid(ms, pool.state(pool.team().owner(count, count - 1)));
  };
}

}  // namespace torvale::model
