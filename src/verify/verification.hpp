#pragma once
// The projection's solution judged against the global solution of the same
// model: relative differences of consumption over the central region of
// the domain (z within +-2 sd of z, k within 0.5 - 1.5 k*, clipped to the
// domain) and at the simulated states in it, held to the tolerance, and at
// the simulated states between it and the domain's edges, held to four
// times the tolerance. Residuals of the projection's own
// cannot tell a solution off in level, or one that binds where the
// economy invests (its Euler error there is the complementarity residual,
// zero whenever its own multiplier is not negative); the comparison can.
// For Tauchen's chain the chain's own global solution judges the solver's
// work and the AR(1) model's judges the chain.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/check_reasons.hpp"
#include "diagnostics/euler_errors.hpp"
#include "global/global_solution.hpp"
#include "model/model_state.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::verify {

struct VerifyOptions {
  double tolerance = 0.005;   // largest relative difference of consumption
  int central_per_side = 21;  // states of the central region per variable
  // Empty when the options can be used, else the line that says which is out of its range.
  std::string validate() const;
};

// The largest difference over a set of states and where it is.
struct Difference {
  double max = 0.0;  // relative, |c / c_global - 1|; infinite where the policy fails
  double mean = 0.0;
  double z = 0.0, k = 0.0;                   // where the largest is
  bool binds = false, global_binds = false;  // whether each binds there
  long long states = 0;
  long long binding_apart = 0;  // states where one binds and the other does not
  long long binds_only = 0;     // of them, states where the solution binds and the global solution invests
};

struct Verification {
  double tolerance = 0.0;
  Difference
      simulated;    // at the simulated states inside the central region (none when nothing was simulated)
  Difference edge;  // at those between the central region and the domain's edges
  long long outside_domain = 0;  // simulated states outside the domain, not compared
  Difference central;
  // mca: the chain's global solution against the AR(1) model's over the central region.
  std::optional<Difference> chain;
  std::vector<diagnostics::Reason> reasons;  // what failed
  bool passed() const { return reasons.empty(); }
};

// coef: the projection's coefficients on the settings' basis. judge: the
// global solution of the same model (the chain's for mca); ar1: for mca,
// the AR(1) model's. Spread over the team, with the same figures on any
// number of threads.
Verification verify(const model::ModelState& ms, const double* coef, const global::GlobalSolution& judge,
                    std::span<const diagnostics::State> simulated, const VerifyOptions& options,
                    const toolbox::Team& team, const global::GlobalSolution* ar1 = nullptr);

// The difference along capital at a few levels of productivity, for the
// report: z = m sd(z) for each m of multiples, k over `points` values from
// kmin to kmax.
struct DifferenceSlice {
  double multiple = 0.0, z = 0.0;
  std::vector<double> k;
  std::vector<double> difference;  // c / c_global - 1; NaN where the policy fails
  std::vector<unsigned char> binds, global_binds;
};
std::vector<DifferenceSlice> difference_slices(const model::ModelState& ms, const double* coef,
                                               const global::GlobalSolution& judge,
                                               const std::vector<double>& multiples = {-2.0, 0.0, 2.0},
                                               int points = 201);

// The projection's consumption at a state: psi^(-1/eta), or output where
// the constraint binds; NaN where the policy fails.
double projection_consumption(const model::ModelState& ms, const double* coef, double z, double k,
                              bool* binds);

}  // namespace torvale::verify
