/*
 * Turns a table of ln Psi at the nodes into a policy for any (z, k). The constructor fits one
 * spline per z node; for a chain it then derives the marginal values g_ from those splines, and
 * from g_ one ready row per state. at() selects or builds the row for its z and leaves the choice
 * of capital to choose(), while ln_psi() reads the fitted rows directly.
 */
#include "global/global_solution.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "global/local_cubic.hpp"

namespace torvale::global {

GlobalSolution::GlobalSolution(const model::Economy& econ, double beta, ShockOperator shock, CapitalGrid grid,
                               std::vector<double> lnpsi)
    : econ_(econ), beta_(beta), shock_(std::move(shock)), grid_(grid), lnpsi_(std::move(lnpsi)) {
  // shock and lnpsi have been moved from by now, so the body reads the members.
  const int nz = shock_.size(), nk = grid_.n;
  rows_.resize(static_cast<std::size_t>(nz));
  for (int r = 0; r < nz; ++r)
    rows_[static_cast<std::size_t>(r)].fit(
        &lnpsi_[static_cast<std::size_t>(r) * static_cast<std::size_t>(nk)], nk, grid_.x0, grid_.h);
  if (shock_.is_chain()) {
    g_.resize(lnpsi_.size());
    for (int r = 0; r < nz; ++r) {
      const double ez = std::exp(shock_.node(r));
      for (int m = 0; m < nk; ++m) {
        const double k = grid_.k(m);
        double x = grid_.x(m);
        const Choice ch = choose(econ_, rows_[static_cast<std::size_t>(r)], state_terms(econ_, ez, k), x);
        g_[static_cast<std::size_t>(r) * static_cast<std::size_t>(nk) + static_cast<std::size_t>(m)] =
            marginal_value(econ_, ch, ez, toolbox::libm::pow(k, econ_.alpha1));
      }
    }
    state_rows_.reserve(static_cast<std::size_t>(nz));
    // chain_row_at sums over all the rows of g_, so this has to wait until the loop above has
    // filled them.
    for (int r = 0; r < nz; ++r) state_rows_.push_back(chain_row_at(shock_.node(r)));
  }
}

// The expectation is summed in levels and the log taken afterwards. With beta = 0.96, p = (0.25,
// 0.75) and g = (2, 1) the node gets ln(0.96 * 1.25) = ln 1.2.
PsiRow GlobalSolution::chain_row_at(double z) const {
  const int nz = shock_.size(), nk = grid_.n;
  std::vector<double> p(static_cast<std::size_t>(nz)), lnpsi(static_cast<std::size_t>(nk));
  shock_.chain_row(z, p.data());
  for (int m = 0; m < nk; ++m) {
    double s = 0.0;
    for (int j = 0; j < nz; ++j)
      s += p[static_cast<std::size_t>(j)] *
           g_[static_cast<std::size_t>(j) * static_cast<std::size_t>(nk) + static_cast<std::size_t>(m)];
    lnpsi[static_cast<std::size_t>(m)] = std::log(beta_ * s);
  }
  PsiRow row;
  row.fit(lnpsi.data(), nk, grid_.x0, grid_.h);
  return row;
}

namespace {
// For AR(1) only, as it needs the nodes' spacing and four nodes. The result points into rows,
// which must outlive it. Halfway between nodes 4 and 5 it takes rows 3 to 6 with weights -0.0625,
// 0.5625, 0.5625, -0.0625.
MixedRow mixed_row(const ShockOperator& shock, const std::vector<PsiRow>& rows, double z) {
  const LocalCubic lc = local_cubic(z, shock.node(0), shock.step(), shock.size());
  MixedRow row;
  for (int s = 0; s < 4; ++s) {
    row.rows[s] = &rows[static_cast<std::size_t>(lc.first + s)];
    row.w[s] = lc.w[s];
  }
  return row;
}
}  // namespace

double GlobalSolution::ln_psi(double z, double kp) const {
  const double x = std::log(kp);
  if (!shock_.is_chain()) return mixed_row(shock_, rows_, z).value(x);
  int nearest = 0;
  for (int r = 1; r < shock_.size(); ++r)
    if (std::fabs(shock_.node(r) - z) < std::fabs(shock_.node(nearest) - z)) nearest = r;
  return rows_[static_cast<std::size_t>(nearest)].value(x);
}

Choice GlobalSolution::at(double z, double k) const {
  const double ez = std::exp(z);
  double x = std::log(k);
  const StateTerms st = state_terms(econ_, ez, k);
  if (!shock_.is_chain()) return choose(econ_, mixed_row(shock_, rows_, z), st, x);
  // The chain: Psi at this z from its own row of probabilities; at one of
  // its states the row formed in advance, the same doubles.
  const std::vector<double>& nodes = shock_.nodes();
  // The search relies on increasing nodes. Exact equality is enough for simulated paths, whose z
  // is copied from node(); a z off by one rounding gets its row built anew at each call.
  const auto at_state = std::lower_bound(nodes.begin(), nodes.end(), z);
  if (at_state != nodes.end() && *at_state == z)
    return choose(econ_, state_rows_[static_cast<std::size_t>(at_state - nodes.begin())], st, x);
  return choose(econ_, chain_row_at(z), st, x);
}

}  // namespace torvale::global
