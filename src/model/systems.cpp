/*
 * Turns a coefficient vector into the numbers a solver or search works on: the residuals at the
 * collocation nodes, the largest of them, or the integral of the squared residual over ms.intbox.
 * An evaluation loads x into es before it asks for residuals, since the residual routines receive
 * only the states and a point. The coefficients, node vectors, grid and errflag in es are shared
 * scratch, so concurrent evaluations need separate states. The fitness functions return the last
 * residual's status with the value, while the closures at the end read es.errflag after the call.
 */
#include "model/systems.hpp"

#include <algorithm>
#include <cmath>

#include "model/residual.hpp"
#include "numlib/distributions.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {

namespace {

// Nodes into a scratch vector that is already large enough in a run.
double* nodes(std::vector<double>& v, int m, double lo, double hi) {
  // The vector grows but never shrinks, so its size may exceed m; only the first m entries are
  // current.
  if (v.size() < static_cast<std::size_t>(m)) v.resize(static_cast<std::size_t>(m));
  collocation_nodes(m, lo, hi, v.data());
  return v.data();
}

const int* grid_size(const ModelState& ms, int n[2]) {
  n[0] = ms.znodes;
  n[1] = ms.knodes;
  return n;
}

// Uses the coefficients already in es, so F1 and F2 load them first.
double lsq_integral(const ModelState& ms, EvalState& es) {
  const int n[2] = {ms.znodes, ms.knodes};
  return toolbox::GC_INT2([&ms, &es](double z, double k) { return RSQ(ms, es, z, k); }, ms.intbox, n,
                          ms.trace_file);
}

}  // namespace

void collocation_nodes(int m, double lo, double hi, double* out) {
  const double pi = numlib::DCONST("pi");
  for (int i = 1; i <= m; ++i) {
    // The Gauss-Chebyshev node, mapped as ((u + 1) 0.5) (hi - lo) + lo.
    const double u = toolbox::gc::node(i, m, pi);
    // For example, u = 0.5 on [2, 6] gives 0.75 * 4 + 2 = 5.
    out[i - 1] = (u + 1.0) * 0.5 * (hi - lo) + lo;
  }
}

void collocation_states(const ModelState& ms, double* z, double* k) {
  std::vector<double> zn, kn;
  if (ms.complete) {
    const int d = ms.degree;
    nodes(zn, d + 1, ms.zmin, ms.zmax);
    nodes(kn, d + 1, ms.kmin, ms.kmax);
    int l = 0;
    for (int i = 1; i <= d + 1; ++i) {
      // Rows shorten as i grows: d = 2 gives 3, 2 and 1 nodes, six states in all. The loops must
      // stay in step with sys1, or states and residuals no longer pair up.
      for (int j = 1; j <= d + 2 - i; ++j, ++l) {
        z[l] = zn[static_cast<std::size_t>(j - 1)];
        k[l] = kn[static_cast<std::size_t>(i - 1)];
      }
    }
  } else {
    nodes(zn, ms.degree1, ms.zmin, ms.zmax);
    nodes(kn, ms.degree2, ms.kmin, ms.kmax);
    for (int i = 0; i < ms.degree1; ++i) {
      for (int j = 0; j < ms.degree2; ++j) {
        // Here z is the outer index, unlike the complete layout; with degree2 = 4, i = 1 and j = 2
        // land in slot 6.
        z[i * ms.degree2 + j] = zn[static_cast<std::size_t>(i)];
        k[i * ms.degree2 + j] = kn[static_cast<std::size_t>(j)];
      }
    }
  }
}

ObjectiveValue least_squares_fitness(const ModelState& ms, EvalState& es, int /*n*/, const double* x,
                                     ResidualFn resid) {
  es.load_coefficients(x, ms.ncoef);
  es.errflag = false;
  bool failed = false;  // the last residual's
  int n[2];
  toolbox::BoxSum sum(ms.intbox, grid_size(ms, n), nullptr);
  // es.grid must already hold znodes * knodes values; it is not resized here.
  double* y = es.grid.data();
  for (int i = 1; i <= n[0]; ++i) {
    const double x1 = sum.x1(i);
    for (int j = 1; j <= n[1]; ++j) {
      const Residual r = squared_residual(ms, es, x1, sum.x2(j), resid);
      // Stored before it is added, so the value that ends the sum early is kept too and trace_grid
      // ends at the same node. Later cells keep what they held before.
      double& v = y[(i - 1) * n[1] + (j - 1)];
      v = r.value;
      failed = r.failed;
      if (!sum.add(i, j, v)) return ObjectiveValue(-1.0, status_of(failed));
    }
  }
  const double v = sum.finish();
  // Only NaN becomes -1; an infinite sum is returned as it is.
  return ObjectiveValue(std::isnan(v) ? -1.0 : v, status_of(failed));
}

double F2_untraced(const ModelState& ms, EvalState& es, int n, const double* x, ResidualFn resid) {
  return least_squares_fitness(ms, es, n, x, resid).value;
}

// Replays stored values without evaluating a residual, so it must follow an evaluation that filled
// es.grid on the same grid.
void trace_grid(const ModelState& ms, const EvalState& es) {
  int n[2];
  toolbox::BoxSum sum(ms.intbox, grid_size(ms, n), &ms.trace_file);
  const double* y = es.grid.data();
  for (int i = 1; i <= n[0]; ++i) {
    for (int j = 1; j <= n[1]; ++j) {
      if (!sum.add(i, j, y[(i - 1) * n[1] + (j - 1)])) {
        sum.stop();
        return;
      }
    }
  }
  sum.finish();
}

namespace {

bool sys1(const ModelState& ms, EvalState& es, const double* x, double* f, ResidualFn resid) {
  const int d = ms.degree;
  const double* zn = nodes(es.znode, d + 1, ms.zmin, ms.zmax);
  const double* kn = nodes(es.knode, d + 1, ms.kmin, ms.kmax);
  es.load_coefficients(x, ms.ncoef);
  // The triangle of the grid that matches the complete layout: k node i
  // (outer) with the d + 2 - i largest z nodes (inner).
  int l = 0;
  bool failed = false;
  for (int i = 1; i <= d + 1; ++i) {
    for (int j = 1; j <= d + 2 - i; ++j) {
      const Residual r = resid(ms, es, zn[j - 1], kn[i - 1]);
      f[l] = r.value;
      // Overwritten rather than accumulated, so an earlier failure followed by a success returns
      // false. largest_residual therefore also checks the values themselves.
      failed = r.failed;
      ++l;
    }
  }
  return failed;
}

bool sys2(const ModelState& ms, EvalState& es, const double* x, double* f, ResidualFn resid) {
  const int d1 = ms.degree1;
  const int d2 = ms.degree2;
  const double* zn = nodes(es.znode, d1, ms.zmin, ms.zmax);
  const double* kn = nodes(es.knode, d2, ms.kmin, ms.kmax);
  es.load_coefficients(x, ms.ncoef);
  bool failed = false;
  for (int i = 1; i <= d1; ++i) {
    for (int j = 1; j <= d2; ++j) {
      const Residual r = resid(ms, es, zn[i - 1], kn[j - 1]);
      // Row by row with k varying fastest: for d2 = 3, i = 2 and j = 1 fill f[3].
      f[(i - 1) * d2 + (j - 1)] = r.value;
      failed = r.failed;
    }
  }
  return failed;
}

}  // namespace

void SYS1(const ModelState& ms, EvalState& es, int /*m*/, int /*n*/, const double* x, double* f) {
  sys1(ms, es, x, f, residual);
}

void SYS2(const ModelState& ms, EvalState& es, int /*m*/, int /*n*/, const double* x, double* f) {
  sys2(ms, es, x, f, residual);
}

bool collocation_residuals(const ModelState& ms, EvalState& es, const double* x, double* f,
                           ResidualFn resid) {
  return ms.complete ? sys1(ms, es, x, f, resid) : sys2(ms, es, x, f, resid);
}

Residual squared_residual(const ModelState& ms, EvalState& es, double z, double k, ResidualFn resid) {
  const Residual r = resid(ms, es, z, k);
  return {r.value * r.value, r.failed};
}

double RSQ(const ModelState& ms, EvalState& es, double z, double k, ResidualFn resid) {
  return squared_residual(ms, es, z, k, resid).value;
}

double F1(const ModelState& ms, EvalState& es, int /*n*/, const double* x) {
  es.load_coefficients(x, ms.ncoef);
  es.errflag = false;
  const double v = lsq_integral(ms, es);
  // The integral can be NaN without the flag being set; least_squares_objective takes its status
  // from the flag.
  if (std::isnan(v)) es.errflag = true;
  return v;
}

double F2(const ModelState& ms, EvalState& es, int /*n*/, const double* x) {
  es.load_coefficients(x, ms.ncoef);
  es.errflag = false;
  const double v = lsq_integral(ms, es);
  // Unlike F1, this replaces NaN by -1 and leaves es.errflag as the residuals left it.
  return std::isnan(v) ? -1.0 : v;
}

ObjectiveValue collocation_fitness(const ModelState& ms, EvalState& es, int n, const double* x,
                                   ResidualFn resid) {
  es.errflag = false;
  // The system fills its slots by the basis, not by n, so the buffer covers both counts; the 1
  // keeps r[0] readable when n is 0.
  const std::size_t need = static_cast<std::size_t>(std::max({n, ms.ncoef, 1}));
  if (es.resid.size() < need) es.resid.resize(need);
  double* r = es.resid.data();
  const bool failed = collocation_residuals(ms, es, x, r, resid);
  return ObjectiveValue(largest_residual(n, r, failed), status_of(failed));
}

double F3(const ModelState& ms, EvalState& es, int n, const double* x, ResidualFn resid) {
  return collocation_fitness(ms, es, n, x, resid).value;
}

double largest_residual(int n, const double* r, bool flag) {
  // The flag tells only of the last residual; any residual that is not
  // finite leaves the system without a value at x.
  if (flag) return -1.0;
  // Tested before the maximum, because NaN compares false with > and would be passed over.
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(r[i])) return -1.0;
  double worst = std::fabs(r[0]);
  for (int i = 1; i < n; ++i) {
    if (std::fabs(r[i]) > worst) worst = std::fabs(r[i]);
  }
  return worst;
}

SystemFn collocation_system(const ModelState& ms, EvalState& es) {
  // The basis is read at each call through the captured reference, so ms must outlive the closure
  // as well.
  return [&ms, &es](int m, int n, const double* x, double* f) {
    if (ms.complete)
      SYS1(ms, es, m, n, x, f);
    else
      SYS2(ms, es, m, n, x, f);
    return status_of(es.errflag);
  };
}

ObjectiveFn least_squares_objective(const ModelState& ms, EvalState& es) {
  return [&ms, &es](int n, const double* x) {
    // F1 runs in its own statement because the status below must be read after it has set
    // es.errflag.
    const double v = F1(ms, es, n, x);
    return ObjectiveValue(v, status_of(es.errflag));
  };
}

ObjectiveFn search_fitness(const ModelState& ms, EvalState& es) {
  return [&ms, &es](int n, const double* x) {
    const double v = ms.lsq ? F2(ms, es, n, x) : F3(ms, es, n, x);
    return ObjectiveValue(v, status_of(es.errflag));
  };
}

}  // namespace torvale::model
