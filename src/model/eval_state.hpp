#pragma once
// The evaluation state of the model routines: the coefficient vector under
// evaluation, the state of the expectation being taken and the failure flag,
// plus scratch space sized once so that no evaluation allocates. Two
// EvalState objects over one ModelState never disturb each other.
#include <vector>

#include "model/model_state.hpp"

namespace torvale::model {

struct EvalState {
  explicit EvalState(const ModelState& ms);

  std::vector<double> psicoef;  // ncoef
  double zcur = 0.0;
  double kcur = 0.0;
  bool errflag = false;

  // Scratch, sized at construction.
  std::vector<double> prob;     // nz transition probabilities (ARMC1)
  std::vector<double> resid;    // ncoef residuals (F3)
};

}  // namespace torvale::model
