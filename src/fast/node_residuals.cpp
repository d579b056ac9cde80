/*
 * Turns a double integral of squared residuals into a least-squares problem. The nodes and root
 * weights are computed once, from the box and node counts ms has at that moment, and both closures
 * share them. Each call spreads the nodes over the team, every thread loading the coefficients
 * into its own EvalState, and reports failure if any node failed.
 */
#include "fast/node_residuals.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "fast/residual.hpp"
#include "numlib/distributions.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::fast {

namespace {

// The integral's nodes and the root of each one's share of the integral.
struct Nodes {
  std::vector<double> z, k, root_weight;
};

Nodes nodes_of(const model::ModelState& ms) {
  const int n[2] = {ms.znodes, ms.knodes};
  const double* b = ms.intbox;
  const double pi = numlib::DCONST("pi");
  const toolbox::BoxSum grid(b, n, nullptr);
  // BoxSum::finish's factor, spread over the squares.
  const double scale = (b[3] - b[1]) * (b[2] - b[0]) * (pi * pi) /
                       (4.0 * static_cast<double>(n[0]) * static_cast<double>(n[1]));
  Nodes out;
  for (int i = 1; i <= n[0]; ++i) {
    const double wu = toolbox::gc::weight(toolbox::gc::node(i, n[0], pi));
    for (int j = 1; j <= n[1]; ++j) {
      const double wv = toolbox::gc::weight(toolbox::gc::node(j, n[1], pi));
      out.z.push_back(grid.x1(i));
      out.k.push_back(grid.x2(j));
      // The root goes on the residual because the solver squares it: a share of 0.04 gives 0.2, so
      // a residual of 3 becomes 0.6, whose square 0.36 is 0.04 times 9.
      out.root_weight.push_back(std::sqrt(scale * wu * wv));
    }
  }
  return out;
}

}  // namespace

solvers::LeastSquaresProblem node_residuals(const model::ModelState& ms, model::EvalPool& pool,
                                            model::ResidualFn resid) {
  // Shared ownership keeps the nodes alive as long as either closure, or a copy of one, exists.
  const auto at = std::make_shared<const Nodes>(nodes_of(ms));
  solvers::LeastSquaresProblem p;
  p.m = static_cast<int>(at->z.size());
  p.n = ms.ncoef;
  const int m = p.m, n = p.n;
  p.residuals = [&ms, &pool, resid, at, m, n](const double* x, double* f) {
    // Grown before the team starts, since resizing while threads write their flags would be a
    // race.
    if (pool.flags.size() < static_cast<std::size_t>(m)) pool.flags.resize(static_cast<std::size_t>(m));
    pool.team().for_each(m, [&](int q, int t) {
      model::EvalState& es = pool.state(t);
      es.load_coefficients(x, n);
      const std::size_t u = static_cast<std::size_t>(q);
      const model::Residual r = resid(ms, es, at->z[u], at->k[u]);
      f[u] = at->root_weight[u] * r.value;
      pool.flags[u] = r.failed ? 1 : 0;
    });
    // Stops at m because flags may be longer, with entries left from another use of the pool.
    const bool failed =
        std::any_of(pool.flags.begin(), pool.flags.begin() + m, [](unsigned char c) { return c != 0; });
    return model::status_of(failed);
  };
  p.jacobian = [&ms, &pool, at, m, n](const double* x, double* J) {
    if (pool.flags.size() < static_cast<std::size_t>(m)) pool.flags.resize(static_cast<std::size_t>(m));
    pool.team().for_each(m, [&](int q, int t) {
      model::EvalState& es = pool.state(t);
      es.load_coefficients(x, n);
      if (es.resid.size() < static_cast<std::size_t>(n)) es.resid.resize(static_cast<std::size_t>(n));
      double* row = es.resid.data();
      const std::size_t u = static_cast<std::size_t>(q);
      pool.flags[u] = residual_row(ms, es, at->z[u], at->k[u], row).failed ? 1 : 0;
      const double w = at->root_weight[u];
      // Column-major with m rows: for m = 6, node 2's derivative by coefficient 1 lands at 1 * 6 +
      // 2 = 8. The weight doesn't depend on the coefficients, so it scales the row just as it
      // scales the residual.
      for (int l = 0; l < n; ++l)
        J[static_cast<std::size_t>(l) * static_cast<std::size_t>(m) + u] = w * row[l];
    });
    const bool failed =
        std::any_of(pool.flags.begin(), pool.flags.begin() + m, [](unsigned char c) { return c != 0; });
    return model::status_of(failed);
  };
  return p;
}

}  // namespace torvale::fast
