#pragma once
// The evaluation state of the model routines: the coefficient vector under
// evaluation, the state of the expectation being taken and the failure flag,
// plus scratch space sized once so that no evaluation allocates. Two
// EvalState objects over one ModelState never disturb each other.
#include <vector>

#include "model/model_state.hpp"

namespace torvale::model {

// Nodes of the expectation over the innovation: 100 Gauss-Chebyshev nodes on
// [zmin, zmax] with their weights sqrt(1 - u^2) and the normal density of the
// innovation at each node. Every value is the double that GC_INT1 and PHIEPS
// compute per call, so integrating with the table gives the same result bit
// for bit.
struct InnovationNodes {
  static constexpr int kCount = 100;

  double lo = 0.0, hi = 0.0, sigma = 0.0;  // what the table was built for
  double pi = 0.0;                         // DCONST("pi")
  double eps[kCount] = {};
  double weight[kCount] = {};
  double density[kCount] = {};

  void build(double zmin, double zmax, double sig, double pi_value);
  bool built_for(double zmin, double zmax, double sig) const;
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

  // The innovation nodes for ms; rebuilt only if zmin, zmax or sigma differ
  // from those the table was built for (ms is fixed after start-up, so in a
  // run this is built once, in the constructor).
  const InnovationNodes& innovation_nodes(const ModelState& ms);

 private:
  InnovationNodes quad_;
};

}  // namespace torvale::model
