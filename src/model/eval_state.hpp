#pragma once
// The evaluation state of the model routines: the coefficient vector under
// evaluation, the state of the expectation being taken and the failure flag,
// plus scratch space sized once so that no evaluation allocates. Two
// EvalState objects over one ModelState never disturb each other.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/innovation.hpp"
#include "model/model_state.hpp"
#include "model/node_tables.hpp"

namespace torvale::model {

// Per node of one expectation (room for the padded node count): the policy's
// polynomial, next period's policy, the consumption that counts, its marginal
// utility, whether the constraint binds, g, and the flag each node's own
// evaluation leaves.
struct NodeWork {
  explicit NodeWork(std::size_t n) : exponent(n), psi(n), c(n), u(n), g(n), binds(n), flag(n) {}
  std::vector<double> exponent, psi, c, u, g;
  std::vector<unsigned char> binds, flag;
};

// The scratch of another arithmetic that evaluates with an evaluation state
// (the fast kernel's), which it makes at its first evaluation and keeps.
struct ArithmeticScratch {
  virtual ~ArithmeticScratch() = default;
};

struct EvalState {
  explicit EvalState(const ModelState& ms);

  std::vector<double> psicoef;  // ncoef
  double zcur = 0.0;
  double kcur = 0.0;
  bool errflag = false;

  // Residuals evaluated with this state, for the run statistics.
  long long residuals = 0;

  // pi from DCONST("pi"), taken once: the library constant never changes.
  double pi = 0.0;

  // Scratch, sized at construction.
  std::vector<double> prob;   // nz transition probabilities (ARMC1)
  std::vector<double> resid;  // ncoef residuals (F3)
  std::vector<double> znode;  // collocation nodes in z (SYS1, SYS2)
  std::vector<double> knode;  // collocation nodes in k (SYS1, SYS2)
  std::vector<double> grid;   // values at the nodes of the least-squares integral (lsq only)
  NodeWork nodes;
  std::unique_ptr<ArithmeticScratch> other;

  // e^{z'}, T_i(z~') and the chain's probabilities, kept per z (they do not
  // depend on the coefficients).
  NodeTables tables;

  // The innovation nodes for ms; rebuilt only if zmin, zmax or sigma differ
  // from those the table was built for (ms is fixed after start-up, so in a
  // run this is built once, in the constructor).
  const InnovationNodes& innovation_nodes(const ModelState& ms);

  // The policy's coefficients the residuals are evaluated at: x[0..n-1].
  void load_coefficients(const double* x, int n) {
    const std::size_t m = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (psicoef.size() != m) psicoef.resize(m);
    std::copy(x, x + m, psicoef.begin());
  }

 private:
  InnovationNodes quad_;
};

}  // namespace torvale::model
