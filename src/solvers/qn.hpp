#pragma once
// Quasi-Newton (BFGS) minimiser with central-difference gradients.
#include <string>

#include "model/calling_forms.hpp"
#include "solvers/progress.hpp"
#include "toolbox/settings.hpp"

namespace torvale::solvers {

// Computed defaults of the tolerances: eps^(1/3) (the central-difference
// factor) and its square, eps^(2/3).
inline constexpr double kQnDefaultGradtol = 6.055452284168465e-06;
inline constexpr double kQnDefaultPartol = 3.6668502365841075e-11;

struct QnOptions {
  double qn_gradtol = -1.0;  // negative: eps^(1/3)
  double qn_partol = -1.0;   // negative: eps^(2/3)
  double qn_maxit = 500.0;   // compared with the real iteration counter
  bool qn_print = true;      // progress in the active window
  bool qn_global = true;     // line search; false: always the full step
};

// Replaces a negative tolerance by its computed default; zero stays zero.
QnOptions resolve_defaults(QnOptions opt);

// Reads QNP.txt (the given path) when it exists, then replaces negative
// tolerances by their computed defaults (zero stays zero). A missing key
// shows the reader's message and takes its not-found value.
QnOptions read_qnp(const std::string& file, toolbox::MessageBox& box);

// stats: 1 code 0..3, 2 max relative gradient, 3 objective, 4 iterations (index 0..3 here).
// opt goes through resolve_defaults first, so QnOptions{} gives the defaults.
void QUASINEWTON1(const model::ObjectiveFn& F, int n, const double* x0, double* x, double stats[4],
                  bool& errflag, const QnOptions& opt, Progress& progress);

// Line search of MNRSTEP on the objective itself. fnew: the objective at the
// last point evaluated; left as it was when the back-off already fails.
// work: n doubles for the trial points, or null to allocate them here.
void QNSTEP(int n, const double* x, double* dx, const double* grad, double f, double minstep,
            const model::ObjectiveFn& F, bool& errflag, double& step, double& fnew, double* work = nullptr);
double MINSTEP(int n, const double* x, const double* dx, double partol);
// Inverse-Hessian BFGS update of H (n x n, column-major, symmetric) in place.
// work: 2n doubles, or null to allocate them here.
void BFGS(int n, double* H, const double* s, const double* y, double* work = nullptr);

}  // namespace torvale::solvers
