#pragma once
// Modified Newton-Raphson with a backtracking line search on g = f'f/2.
#include <string>

#include "model/calling_forms.hpp"
#include "solvers/convergence.hpp"
#include "solvers/observer.hpp"
#include "solvers/summary.hpp"

namespace torvale::solvers {

// Iteration limit of FIXVMN: the counter starts at 1, so at most 4999 steps.
inline constexpr int kMnrMaxIterations = 5000;
// max|f| below this ends the iteration with code 0.
inline constexpr double kMnrTolerance = 1e-8;
// A failed line search at a relative gradient below this is code 5.
inline constexpr double kMnrMinimumGradient = 1e-6;

// The caller's settings of a solve.
struct NewtonOptions {
  // A cap on the iteration counter below the solver's own limit: the solve
  // ends at the top of iteration max_iterations + 1, once that iterate is
  // reported, with code 6 (iteration_limit). 0: no cap but the solver's limit.
  int max_iterations = 0;
  // Empty when the solver can run with them, else the line that says which is out of its range.
  std::string validate() const;
};

// Solves fcn(x) = 0 from x0; x holds the last iterate on every return. An
// iterate that cannot be evaluated (a failure fcn reports, or a residual that
// is not finite) ends the solve at the next check with code 1; a Jacobian
// whose last evaluation fails, or with an entry that is not finite, with
// code 2; a Newton direction that is not finite, as a singular Jacobian, with
// code 3. The line search never takes a point that cannot be evaluated. An
// observer that answers Next::stop ends the solve at once, at the iterate it
// was told of, with code 7 (stopped). n must be at least 1. The Jacobian
// comes from `jacobian` when given, otherwise from CDJAC on fcn (whose 2n
// calls then count among the summary's residual evaluations). Options that
// fail validate() throw std::invalid_argument.
NewtonSummary FIXVMN(int n, const double* x0, const model::SystemFn& fcn, double* x,
                     IterationObserver& observer, const model::JacobianFn& jacobian = {},
                     const NewtonOptions& options = {});

// Backtracking line search from x along dx; dx is shortened in place when the
// full step cannot be evaluated. step < minstep on return means failure
// (step 0 for a direction or slope that is not finite).
// f: the residuals of the last point evaluated. work: n doubles for the trial
// points, or null to allocate them here.
void MNRSTEP(int n, const double* x, double* dx, const double* grad, double gold, double minstep,
             const model::SystemFn& fcn, double& step, double* f, double* work = nullptr);

}  // namespace torvale::solvers
