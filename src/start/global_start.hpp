#pragma once
// The settings' basis fitted to the global solution: P = ln(psi / beta) of
// the global solution's psi (u'(c) - mu, the expectation the projection
// approximates) interpolated at the collocation states, or, for least
// squares, fitted over the nodes of its integral in the least-squares sense.
// The run's own solver then starts from there.
#include <vector>

#include "global/global_solution.hpp"
#include "model/model_state.hpp"

namespace torvale::start {

// ms.ncoef coefficients; empty when the fit's linear system cannot be solved.
std::vector<double> global_start(const model::ModelState& ms, const global::GlobalSolution& sol);

}  // namespace torvale::start
