#pragma once
// A solved model on its grid, evaluated at any state: Psi's rows at the z
// nodes as splines in ln k', and between the nodes the local cubic in z of
// ln Psi (AR(1) shock), or for Tauchen's chain the expectation from the
// chain's row at that z, as the model takes it.
#include <vector>

#include "global/capital_grid.hpp"
#include "global/choice.hpp"
#include "global/psi_row.hpp"
#include "global/shock_operator.hpp"
#include "model/economy.hpp"

namespace torvale::global {

class GlobalSolution {
 public:
  GlobalSolution(const model::Economy& econ, double beta, ShockOperator shock, CapitalGrid grid,
                 std::vector<double> lnpsi);

  // The choice at (z, k). Thread-safe (reads only).
  Choice at(double z, double k) const;
  // ln Psi(z, k'), for z at a node or (AR(1)) between the nodes.
  double ln_psi(double z, double kp) const;

  const ShockOperator& shock() const { return shock_; }
  const CapitalGrid& grid() const { return grid_; }
  const std::vector<double>& lnpsi() const { return lnpsi_; }
  const model::Economy& economy() const { return econ_; }
  double beta() const { return beta_; }

 private:
  model::Economy econ_;
  double beta_;
  ShockOperator shock_;
  CapitalGrid grid_;
  std::vector<double> lnpsi_;  // z major
  std::vector<PsiRow> rows_;
  std::vector<double> g_;  // chain: marginal value of capital at the nodes
  // Chain: Psi from the chain's row at z, and that row at each of its own
  // states, where the economy's paths go, formed once.
  PsiRow chain_row_at(double z) const;
  std::vector<PsiRow> state_rows_;
};

}  // namespace torvale::global
