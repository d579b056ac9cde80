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

// stats: 1 code, 2 max|f|, 3 PARTEST, 4 GRADTEST, 5 f'f/2, 6 iterations (index 0..5 here).
// errflag: the model's evaluation-failure flag, set by fcn.
void FIXVMN(int n, const double* x0, const model::SystemFn& fcn, bool& errflag, double* x,
            double stats[6], numlib::ErrorState& err, Progress& progress);

void MNRSTEP(int n, const double* x, double* dx, const double* grad, double gold, double minstep,
             const model::SystemFn& fcn, bool& errflag, double& step, double* f);

double GRADTEST(int n, const double* grad, const double* x, double fx);
double PARTEST(int n, const double* x, const double* xnew);
double MINSTEP2(int n, const double* x, const double* dx);

}  // namespace torvale::solvers
