#include "fast/residual.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "fast/vector_exp.hpp"
#include "model/basis.hpp"
#include "model/chebyshev_sums.hpp"
#include "model/economy.hpp"
#include "model/innovation.hpp"
#include "model/node_tables.hpp"
#include "model/policy.hpp"
#include "toolbox/chebyshev.hpp"
#include "toolbox/libm.hpp"

namespace torvale::fast {

namespace {

namespace cheb = toolbox::cheb;
using model::Basis;
using model::EvalState;
using model::ModelState;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kCap = cheb::kTableCap;

// The kernel's own arrays per node of an expectation (room for the padded
// node count), kept in the evaluation state it evaluates with.
struct ResidualWork final : model::ArithmeticScratch {
  explicit ResidualWork(std::size_t n)
      : size(n),
        zp(n),
        weight(n),
        log_psi(n),
        psi(n),
        log_u(n),
        u(n),
        g(n),
        slope(n),
        dg_dp(n),
        weighted(n),
        binds(n) {}
  std::size_t size;
  std::vector<double> zp;        // z' of each node
  std::vector<double> weight;    // its weight in the expectation (scale excluded)
  std::vector<double> log_psi;   // ln psi' = ln beta + P'
  std::vector<double> psi;       // psi'
  std::vector<double> log_u;     // ln u'(y') = -eta ln y'
  std::vector<double> u;         // u'(y'), formed where some node binds
  std::vector<double> g;         // g at each node
  std::vector<double> slope;     // d P' / d ln k', then d g / d k'
  std::vector<double> dg_dp;     // d g / d P'
  std::vector<double> weighted;  // weight times d g / d P'
  std::vector<unsigned char> binds;
};

ResidualWork& work_of(EvalState& es) {
  const std::size_t n = es.nodes.g.size();
  auto* w = dynamic_cast<ResidualWork*>(es.other.get());
  if (w == nullptr || w->size != n) {
    es.other = std::make_unique<ResidualWork>(n);
    w = static_cast<ResidualWork*>(es.other.get());
  }
  return *w;
}

// T_0..T_(m-1) of x and their derivatives.
void fill_with_slopes(double x, int m, double* t, double* dt) {
  cheb::fill(x, m, t);
  dt[0] = 0.0;
  if (m > 1) dt[1] = 1.0;
  for (int i = 2; i < m; ++i) dt[i] = 2.0 * t[i - 1] + 2.0 * x * dt[i - 1] - dt[i - 2];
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

// The nodes of one expectation: their table, and in w their z' and weights.
struct Nodes {
  const model::NodeTable* table = nullptr;
  double scale = 1.0;  // the expectation is beta scale sum weight g
};

Nodes nodes_of(const ModelState& ms, EvalState& es, double z, ResidualWork& w) {
  Nodes out;
  double* zp = w.zp.data();
  double* weight = w.weight.data();
  if (ms.mca) {
    out.table = es.tables.markov_grid(ms);
    const double* p = es.tables.markov_probabilities(ms, z);
    if (out.table == nullptr || p == nullptr) return {};
    for (int j = 0; j < ms.nz; ++j) {
      zp[j] = ms.zgrid[static_cast<std::size_t>(j)];
      weight[j] = p[j];
    }
  } else {
    const model::InnovationNodes& q = es.innovation_nodes(ms);
    out.table = es.tables.quadrature(ms, q, z);
    if (out.table == nullptr) return {};
    const double zp0 = ms.rho * z;
    for (int i = 0; i < model::InnovationNodes::kCount; ++i) {
      zp[i] = zp0 + q.eps[i];
      weight[i] = q.density[i] * q.weight[i];
    }
    out.scale = (q.hi - q.lo) * q.pi / static_cast<double>(2 * model::InnovationNodes::kCount);
    if (q.renormalised) out.scale = out.scale / q.mass;
  }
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
  const Basis basis = model::basis_of(ms);
  const int mz = basis.z_polynomials();
  const int mk = basis.k_polynomials();
  const double lnbeta = std::log(ms.beta);
  const model::Economy econ(ms);

  // The policy now.
  double tz[kCap], tk[kCap], b[kCap], db[kCap], tkp[kCap], dtkp[kCap];
  cheb::fill(model::z_tilde(ms, z), mz, tz);
  const double lnk = std::log(k);
  cheb::fill(model::k_tilde(ms, lnk), mk, tk);
  model::collapse_k(basis, a, tk, b);
  const double p0 = dot(mz, b, tz);
  if (std::isnan(p0)) return fail_row(ms, row);
  if (p0 > model::kMaxExponent) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  const double psi = exp1(lnbeta + p0);
  if (psi <= 0.0) {
    es.errflag = true;
    return fail_row(ms, row);
  }

  // Consumption, next capital and what the nodes share.
  const double c = exp1(model::log_consumption(econ.c_exponent, lnbeta + p0));
  const model::NextCapital next = model::Economy::next_capital(econ.output_at(z, k), econ.kept(k), c);
  const double kp = next.k;
  const double lnkp = std::log(kp);
  const double kp_alpha1 = toolbox::libm::pow(kp, econ.alpha1);
  const double kscale = 2.0 / (ms.chebbox[3] - ms.chebbox[1]);  // d k~' / d ln k'
  fill_with_slopes(model::k_tilde(ms, lnkp), mk, tkp, dtkp);
  model::collapse_k(basis, a, tkp, b);
  if (row != nullptr) model::collapse_k(basis, a, dtkp, db);

  ResidualWork& w = work_of(es);
  const Nodes nd = nodes_of(ms, es, z, w);
  if (nd.table == nullptr) return fail_row(ms, row);
  const int count = nd.table->count;
  const long stride = nd.table->stride;
  const double* T = nd.table->tz;
  const double* ez = nd.table->ez;
  const double* zp = w.zp.data();
  const double* weight = w.weight.data();
  double* e = w.log_psi.data();
  double* psip = w.psi.data();
  double* ue = w.log_u.data();
  double* u = w.u.data();
  double* g = w.g.data();
  double* dp = w.slope.data();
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
    failed = failed || std::isnan(e[n]) || e[n] > model::kMaxExponent;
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
  const double minus_eta = -ms.eta;
  for (int n = 0; n < count; ++n) {
    failed = failed || !(psip[n] > 0.0);
    ue[n] = model::log_marginal_utility(minus_eta, model::log_output(zp[n], econ.alpha, lnkp));
    binds[n] = model::binds_by_marginal_utility(e[n], ue[n]);
    any_binding = any_binding || binds[n];
  }
  if (failed) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  if (any_binding) exp_all(ue, u, count);
  const double keep = econ.keep;
  for (int n = 0; n < count; ++n) {
    const double mpk = model::marginal_product(econ.alpha, ez[n], kp_alpha1);
    if (binds[n]) {
      failed = failed || model::multiplier(u[n], psip[n]) < 0.0;
      g[n] = model::binding_expectation_term(u[n], mpk, keep, psip[n]);
    } else {
      g[n] = model::slack_expectation_term(psip[n], model::gross_return(keep, mpk));
    }
  }
  if (failed) {
    es.errflag = true;
    return fail_row(ms, row);
  }
  const double s = weighted_sum(count, weight, g);
  const double phi = ms.beta * (nd.scale * s);
  const double r = psi - phi;
  if (row == nullptr) return r;

  // dR/da(p, q) = T_p(z~) T_q(k~) (psi - beta scale D sum w B) - beta scale T_q(k~') sum w A T_p(z~'),
  // with A = dg/dP' and B = dg/dk' at each node and D = dk'/dP = c/eta (0 when k' is held).
  double* Bn = dp;  // dp is read into B in place
  double* An = w.dg_dp.data();
  for (int n = 0; n < count; ++n) {
    const double mpk = model::marginal_product(econ.alpha, ez[n], kp_alpha1);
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
  const double E = psi - ms.beta * nd.scale * D * weighted_sum(count, weight, Bn);
  double* wa = w.weighted.data();
  for (int n = 0; n < count; ++n) wa[n] = weight[n] * An[n];
  double G[kCap];
  for (int i = 0; i < mz; ++i) G[i] = ms.beta * nd.scale * weighted_sum(count, wa, T + i * stride);
  basis.for_each_term([&](int l, int p, int q) { row[l] = tz[p] * tk[q] * E - tkp[q] * G[p]; });
  return r;
}

}  // namespace

bool fits(const ModelState& ms) {
  const Basis basis = model::basis_of(ms);
  return basis.z_polynomials() >= 1 && basis.z_polynomials() <= kCap && basis.k_polynomials() >= 2 &&
         basis.k_polynomials() <= kCap;
}

model::Residual residual(const ModelState& ms, EvalState& es, double z, double k) {
  const double r = evaluate(ms, es, z, k, nullptr);
  return {r, es.errflag};
}

double RESID(const ModelState& ms, EvalState& es, double z, double k) {
  return fast::residual(ms, es, z, k).value;
}

model::Residual residual_row(const ModelState& ms, EvalState& es, double z, double k, double* row) {
  const double r = evaluate(ms, es, z, k, row);
  return {r, es.errflag};
}

}  // namespace torvale::fast
