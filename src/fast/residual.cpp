#include "fast/residual.hpp"
#include "toolbox/libm.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "fast/vector_exp.hpp"
#include "model/economy.hpp"
#include "model/innovation.hpp"
#include "model/node_tables.hpp"
#include "model/residual.hpp"
#include "toolbox/chebyshev_kernel.hpp"

namespace torvale::fast {

namespace {

namespace cheb = toolbox::cheb;
using model::EvalState;
using model::ModelState;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMaxExponent = 700.0;  // as the policy's own cap
constexpr int kCap = cheb::kTableCap;

int k_polynomials(const ModelState& ms) { return ms.complete ? ms.degree + 1 : ms.degree2; }

// T_0..T_(m-1) of x and their derivatives.
void fill_with_slopes(double x, int m, double* t, double* dt) {
  cheb::fill(x, m, t);
  dt[0] = 0.0;
  if (m > 1) dt[1] = 1.0;
  for (int i = 2; i < m; ++i) dt[i] = 2.0 * t[i - 1] + 2.0 * x * dt[i - 1] - dt[i - 2];
}

// b[p] = sum over the ln k polynomials q of a(p, q) tk[q], for each z polynomial p.
void collapse(const ModelState& ms, const double* a, const double* tk, double* b) {
  if (ms.complete) {
    const int d = ms.degree;
    for (int p = 0; p <= d; ++p) b[p] = 0.0;
    int l = 0;
    for (int q = 0; q <= d; ++q)
      for (int p = 0; p <= d - q; ++p, ++l) b[p] = b[p] + a[l] * tk[q];
  } else {
    for (int i = 0; i < ms.degree1; ++i) {
      const double* row = a + static_cast<long>(i) * ms.degree2;
      double s = 0.0;
      for (int j = 0; j < ms.degree2; ++j) s = s + row[j] * tk[j];
      b[i] = s;
    }
  }
}

double dot(int m, const double* b, const double* t) {
  double s = 0.0;
  for (int i = 0; i < m; ++i) s = s + b[i] * t[i];
  return s;
}

// Sum of w[n] v[n] in a fixed order: four running sums over n mod 4, added
// in turn at the end, whatever the vector width.
double weighted_sum(int count, const double* w, const double* v) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  int n = 0;
  for (; n + 4 <= count; n += 4)
    for (int r = 0; r < 4; ++r) s[r] = s[r] + w[n + r] * v[n + r];
  for (int r = 0; n < count; ++n, ++r) s[r] = s[r] + w[n] * v[n];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// The nodes of one expectation: their tables, z' and weights.
struct Nodes {
  const model::NodeTable* table = nullptr;
  const double* zp = nullptr;      // z' of each node
  const double* weight = nullptr;  // its weight in the expectation (scale excluded)
  double scale = 1.0;              // the expectation is beta scale sum weight g
};

Nodes nodes_of(const ModelState& ms, EvalState& es, double z) {
  Nodes out;
  double* zp = es.nodes.more[2].data();
  double* w = es.nodes.c.data();
  if (ms.mca) {
    out.table = es.tables.markov_grid(ms);
    const double* p = es.tables.markov_probabilities(ms, z);
    if (out.table == nullptr || p == nullptr) return {};
    for (int j = 0; j < ms.nz; ++j) {
      zp[j] = ms.zgrid[static_cast<std::size_t>(j)];
      w[j] = p[j];
    }
  } else {
    const model::InnovationNodes& q = es.innovation_nodes(ms);
    out.table = es.tables.quadrature(ms, q, z);
    if (out.table == nullptr) return {};
    const double zp0 = ms.rho * z;
    for (int i = 0; i < model::InnovationNodes::kCount; ++i) {
      zp[i] = zp0 + q.eps[i];
      w[i] = q.density[i] * q.weight[i];
    }
    out.scale = (q.hi - q.lo) * q.pi / static_cast<double>(2 * model::InnovationNodes::kCount);
    if (q.renormalised) out.scale = out.scale / q.mass;
  }
  out.zp = zp;
  out.weight = w;
  return out;
}

double fail_row(const ModelState& ms, double* row) {
  if (row != nullptr)
    for (int l = 0; l < ms.ncoef; ++l) row[l] = kNaN;
  return kNaN;
}

double evaluate(const ModelState& ms, EvalState& es, double z, double k, double* row) {
  ++es.residuals;
  es.zcur = z;
  es.kcur = k;
  es.errflag = false;
  const double* a = es.psicoef.data();
  const int mz = model::z_polynomials(ms);
  const int mk = k_polynomials(ms);
  const double* box = ms.chebbox;
  const double lnbeta = std::log(ms.beta);
  const model::Economy econ(ms);

  // The policy now.
  double tz[kCap], tk[kCap], b[kCap], db[kCap], tkp[kCap], dtkp[kCap];
  cheb::fill(cheb::map(z, box[0], box[2]), mz, tz);
  const double lnk = std::log(k);
  cheb::fill(cheb::map(lnk, box[1], box[3]), mk, tk);
  collapse(ms, a, tk, b);
  const double p0 = dot(mz, b, tz);
  if (std::isnan(p0)) return fail_row(ms, row);
  if (p0 > kMaxExponent) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  const double psi = exp1(lnbeta + p0);
  if (psi <= 0.0) {
    es.errflag = true;
    return fail_row(ms, row);
  }

  // Consumption, next capital and what the nodes share.
  const double c = exp1(-(lnbeta + p0) / ms.eta);
  const model::NextCapital next = model::Economy::next_capital(econ.output_at(z, k), econ.kept(k), c);
  const double kp = next.k;
  const double lnkp = std::log(kp);
  const double kp_alpha1 = toolbox::libm::pow(kp, econ.alpha1);
  const double kscale = 2.0 / (box[3] - box[1]);  // d k~' / d ln k'
  fill_with_slopes(cheb::map(lnkp, box[1], box[3]), mk, tkp, dtkp);
  collapse(ms, a, tkp, b);
  if (row != nullptr) collapse(ms, a, dtkp, db);

  const Nodes nd = nodes_of(ms, es, z);
  if (nd.table == nullptr) return fail_row(ms, row);
  const int count = nd.table->count;
  const long stride = nd.table->stride;
  const double* T = nd.table->tz;
  const double* ez = nd.table->ez;
  model::NodeWork& w = es.nodes;
  double* e = w.exponent.data();  // ln beta + P'
  double* psip = w.psi.data();
  double* u = w.u.data();
  double* g = w.g.data();
  double* dp = w.more[0].data();  // d P' / d ln k'
  unsigned char* binds = w.binds.data();

  // P' at every node: row by row of the table, each node its own sum.
  for (int n = 0; n < count; ++n) e[n] = 0.0;
  for (int i = 0; i < mz; ++i) {
    const double* t = T + i * stride;
    const double bi = b[i];
    for (int n = 0; n < count; ++n) e[n] = e[n] + bi * t[n];
  }
  if (row != nullptr) {
    for (int n = 0; n < count; ++n) dp[n] = 0.0;
    for (int i = 0; i < mz; ++i) {
      const double* t = T + i * stride;
      const double dbi = db[i] * kscale;
      for (int n = 0; n < count; ++n) dp[n] = dp[n] + dbi * t[n];
    }
  }
  bool failed = false;
  for (int n = 0; n < count; ++n) {
    failed = failed || std::isnan(e[n]) || e[n] > kMaxExponent;
    e[n] = lnbeta + e[n];
  }
  if (failed) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  exp_all(e, psip, count);
  // Binding where next period's consumption psi'^(-1/eta) exceeds output
  // y' = e^{z'} k'^alpha, compared as logarithms; there u' = y'^(-eta).
  bool any_binding = false;
  double* ue = w.more[1].data();
  for (int n = 0; n < count; ++n) {
    failed = failed || !(psip[n] > 0.0);
    ue[n] = -ms.eta * (nd.zp[n] + econ.alpha * lnkp);
    binds[n] = e[n] < ue[n];
    any_binding = any_binding || binds[n];
  }
  if (failed) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  if (any_binding) exp_all(ue, u, count);
  const double keep = econ.keep;
  for (int n = 0; n < count; ++n) {
    const double mpk = econ.alpha * ez[n] * kp_alpha1;  // R' - (1 - delta)
    if (binds[n]) {
      failed = failed || u[n] - psip[n] < 0.0;
      g[n] = u[n] * mpk + keep * psip[n];
    } else {
      g[n] = psip[n] * (keep + mpk);
    }
  }
  if (failed) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  const double s = weighted_sum(count, nd.weight, g);
  const double phi = ms.beta * (nd.scale * s);
  const double r = psi - phi;
  if (row == nullptr) return r;

  // dR/da(p, q) = T_p(z~) T_q(k~) (psi - beta scale D sum w B) - beta scale T_q(k~') sum w A T_p(z~'),
  // with A = dg/dP' and B = dg/dk' at each node and D = dk'/dP = c/eta (0 when k' is held).
  double* Bn = w.more[0].data();  // dp is read into B in place
  double* An = w.more[1].data();
  for (int n = 0; n < count; ++n) {
    const double mpk = econ.alpha * ez[n] * kp_alpha1;
    const double dmpk = econ.alpha1 * mpk / kp;  // d mpk / d k'
    if (binds[n]) {
      An[n] = keep * psip[n];
      Bn[n] = An[n] * dp[n] / kp + (-ms.eta * econ.alpha * u[n] / kp) * mpk + u[n] * dmpk;
    } else {
      An[n] = psip[n] * (keep + mpk);
      Bn[n] = An[n] * dp[n] / kp + psip[n] * dmpk;
    }
  }
  const double D = next.binds ? 0.0 : c / ms.eta;
  const double E = psi - ms.beta * nd.scale * D * weighted_sum(count, nd.weight, Bn);
  double* wa = w.more[2].data();  // the nodes' z' are not needed any more
  for (int n = 0; n < count; ++n) wa[n] = nd.weight[n] * An[n];
  double G[kCap];
  for (int i = 0; i < mz; ++i) G[i] = ms.beta * nd.scale * weighted_sum(count, wa, T + i * stride);
  if (ms.complete) {
    int l = 0;
    for (int q = 0; q <= ms.degree; ++q)
      for (int p = 0; p <= ms.degree - q; ++p, ++l) row[l] = tz[p] * tk[q] * E - tkp[q] * G[p];
  } else {
    for (int i = 0; i < ms.degree1; ++i)
      for (int j = 0; j < ms.degree2; ++j) row[i * ms.degree2 + j] = tz[i] * tk[j] * E - tkp[j] * G[i];
  }
  return r;
}

}  // namespace

bool fits(const ModelState& ms) {
  return model::z_polynomials(ms) >= 1 && model::z_polynomials(ms) <= kCap && k_polynomials(ms) >= 2 &&
         k_polynomials(ms) <= kCap;
}

double RESID(const ModelState& ms, EvalState& es, double z, double k) {
  return evaluate(ms, es, z, k, nullptr);
}

double residual_row(const ModelState& ms, EvalState& es, double z, double k, double* row) {
  return evaluate(ms, es, z, k, row);
}

}  // namespace torvale::fast
