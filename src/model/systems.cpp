#include "model/systems.hpp"

#include <algorithm>
#include <cmath>

#include "model/residual.hpp"
#include "numlib/distributions.hpp"
#include "toolbox/quadrature.hpp"

namespace torvale::model {

namespace {

void load(const ModelState& ms, EvalState& es, const double* x) {
  const std::size_t n = ms.ncoef > 0 ? static_cast<std::size_t>(ms.ncoef) : 0;
  if (es.psicoef.size() != n) es.psicoef.resize(n);
  std::copy(x, x + n, es.psicoef.begin());
}

// Nodes into a scratch vector that is already large enough in a run.
double* nodes(std::vector<double>& v, int m, double lo, double hi) {
  if (v.size() < static_cast<std::size_t>(m)) v.resize(static_cast<std::size_t>(m));
  collocation_nodes(m, lo, hi, v.data());
  return v.data();
}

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
    out[i - 1] = (u + 1.0) * 0.5 * (hi - lo) + lo;
  }
}

void SYS1(const ModelState& ms, EvalState& es, int /*m*/, int /*n*/, const double* x, double* f) {
  const int d = ms.degree;
  const double* zn = nodes(es.znode, d + 1, ms.zmin, ms.zmax);
  const double* kn = nodes(es.knode, d + 1, ms.kmin, ms.kmax);
  load(ms, es, x);
  // The triangle of the grid that matches the complete layout: k node i
  // (outer) with the d + 2 - i largest z nodes (inner).
  int l = 0;
  for (int i = 1; i <= d + 1; ++i) {
    for (int j = 1; j <= d + 2 - i; ++j) {
      f[l] = RESID(ms, es, zn[j - 1], kn[i - 1]);
      ++l;
    }
  }
}

void SYS2(const ModelState& ms, EvalState& es, int /*m*/, int /*n*/, const double* x, double* f) {
  const int d1 = ms.degree1;
  const int d2 = ms.degree2;
  const double* zn = nodes(es.znode, d1, ms.zmin, ms.zmax);
  const double* kn = nodes(es.knode, d2, ms.kmin, ms.kmax);
  load(ms, es, x);
  for (int i = 1; i <= d1; ++i) {
    for (int j = 1; j <= d2; ++j) f[(i - 1) * d2 + (j - 1)] = RESID(ms, es, zn[i - 1], kn[j - 1]);
  }
}

double RSQ(const ModelState& ms, EvalState& es, double z, double k) {
  const double r = RESID(ms, es, z, k);
  return r * r;
}

double F1(const ModelState& ms, EvalState& es, int /*n*/, const double* x) {
  load(ms, es, x);
  es.errflag = false;
  const double v = lsq_integral(ms, es);
  if (std::isnan(v)) es.errflag = true;
  return v;
}

double F2(const ModelState& ms, EvalState& es, int /*n*/, const double* x) {
  load(ms, es, x);
  es.errflag = false;
  const double v = lsq_integral(ms, es);
  return std::isnan(v) ? -1.0 : v;
}

double F3(const ModelState& ms, EvalState& es, int n, const double* x) {
  es.errflag = false;
  const std::size_t need = static_cast<std::size_t>(std::max({n, ms.ncoef, 1}));
  if (es.resid.size() < need) es.resid.resize(need);
  double* r = es.resid.data();
  if (ms.complete) {
    SYS1(ms, es, n, n, x, r);
  } else {
    SYS2(ms, es, n, n, x, r);
  }
  // The flag tells only of the last residual; any residual that is not
  // finite leaves the system without a value at x.
  if (es.errflag) return -1.0;
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(r[i])) return -1.0;
  double worst = std::fabs(r[0]);
  for (int i = 1; i < n; ++i) {
    if (std::fabs(r[i]) > worst) worst = std::fabs(r[i]);
  }
  return worst;
}

SystemFn collocation_system(const ModelState& ms, EvalState& es) {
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
