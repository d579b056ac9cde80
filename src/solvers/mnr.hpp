#pragma once
// Modified Newton-Raphson with a backtracking line search on g = f'f/2.
#include <array>
#include <string>

#include "model/calling_forms.hpp"
#include "numlib/errors.hpp"
#include "solvers/progress.hpp"

namespace torvale::solvers {

// Texts of the termination codes 0..6, each 50 characters, blank-padded.
extern const std::array<std::string, 7> termmsg;

// Iteration limit of FIXVMN: the counter starts at 1, so at most 4999 steps.
inline constexpr double kMnrMaxIterations = 5000.0;
// max|f| below this ends the iteration with code 0.
inline constexpr double kMnrTolerance = 1e-8;
// A failed line search at a relative gradient below this is code 5.
inline constexpr double kMnrMinimumGradient = 1e-6;

// stats: 1 code, 2 max|f|, 3 PARTEST, 4 GRADTEST, 5 f'f/2, 6 iterations (index 0..5 here).
// errflag: the model's evaluation-failure flag, set by fcn. The library's
// error actions are off during the call and back at their defaults afterwards,
// also when fcn throws. n must be at least 1.
void FIXVMN(int n, const double* x0, const model::SystemFn& fcn, bool& errflag, double* x, double stats[6],
            numlib::ErrorState& err, Progress& progress);

// Backtracking line search from x along dx; dx is shortened in place when the
// full step cannot be evaluated. step < minstep on return means failure.
// work: n doubles for the trial points, or null to allocate them here.
void MNRSTEP(int n, const double* x, double* dx, const double* grad, double gold, double minstep,
             const model::SystemFn& fcn, bool& errflag, double& step, double* f, double* work = nullptr);

double GRADTEST(int n, const double* grad, const double* x, double fx);
double PARTEST(int n, const double* x, const double* xnew);
double MINSTEP2(int n, const double* x, const double* dx);

}  // namespace torvale::solvers
