#pragma once
// Quasi-Newton (BFGS) minimiser with central-difference gradients.
#include <string>

#include "model/calling_forms.hpp"
#include "solvers/convergence.hpp"
#include "solvers/observer.hpp"
#include "solvers/summary.hpp"

namespace torvale::solvers {

// Computed defaults of the tolerances: eps^(1/3) (the central-difference
// factor) and its square, eps^(2/3).
inline constexpr double kQnDefaultGradtol = 6.055452284168465e-06;
inline constexpr double kQnDefaultPartol = 3.6668502365841075e-11;

struct QnOptions {
  double qn_gradtol = -1.0;  // negative: eps^(1/3)
  double qn_partol = -1.0;   // negative: eps^(2/3)
  int qn_maxit = 500;        // iterations at most; below 1 none
  bool qn_print = true;      // report the iterations to the observer
  bool qn_global = true;     // line search; false: always the full step
  // Empty when the minimiser can run with them, else the line that says
  // which setting of QNP.txt cannot be used (a tolerance that is not a number).
  std::string validate() const;
};

// Replaces a negative tolerance by its computed default; zero stays zero.
QnOptions resolve_defaults(QnOptions opt);

// The iteration cap of a limit read as a real (QNP.txt's qn_maxit): the
// iterations i = 1, 2, ... with i <= limit run, so the limit rounded down
// (within the integers), 0 for one that is not a number.
int iteration_cap(double limit);

// Minimises F from x0; x holds the last iterate. The summary's value is the
// objective at x, except after a failed start point (code 1), which writes
// nothing but the code; an accepted start point (code 0 without an
// iteration) writes no iteration count. A point whose value (a failure F
// reports, or a value that is not finite) or gradient cannot be evaluated is
// never taken nor counted as converged: the line search backs off from it,
// and elsewhere it ends the minimisation with code 1 at the last point whose
// value and gradient are known. A direction that is not finite is code 2.
// An observer (told only with qn_print) that answers Next::stop ends the
// minimisation at the point it was told of, with code 4.
// opt goes through resolve_defaults first, so QnOptions{} gives the defaults;
// options that fail validate() throw std::invalid_argument.
QnSummary QUASINEWTON1(const model::ObjectiveFn& F, int n, const double* x0, double* x, const QnOptions& opt,
                       IterationObserver& observer);

// Line search of MNRSTEP on the objective itself. fnew: the objective at the
// last point evaluated; left as it was when the back-off already fails.
// work: n doubles for the trial points, or null to allocate them here.
void QNSTEP(int n, const double* x, double* dx, const double* grad, double f, double minstep,
            const model::ObjectiveFn& F, double& step, double& fnew, double* work = nullptr);
// Inverse-Hessian BFGS update of H (n x n, column-major, symmetric) in place.
// work: 2n doubles, or null to allocate them here.
void BFGS(int n, double* H, const double* s, const double* y, double* work = nullptr);

}  // namespace torvale::solvers
