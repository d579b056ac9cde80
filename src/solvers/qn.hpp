#pragma once
// Quasi-Newton (BFGS) minimiser with central-difference gradients.
#include <string>

#include "model/calling_forms.hpp"
#include "solvers/progress.hpp"
#include "toolbox/settings.hpp"

namespace torvale::solvers {

struct QnOptions {
  double qn_gradtol = -1.0;  // negative: eps^(1/3)
  double qn_partol = -1.0;   // negative: eps^(2/3)
  double qn_maxit = 500.0;   // compared with the real iteration counter
  bool qn_print = true;      // progress in the active window
  bool qn_global = true;     // line search; false: always the full step
};

// Reads QNP.txt (the given path) when it exists, then replaces negative
// tolerances by their computed defaults (zero stays zero).
QnOptions read_qnp(const std::string& file, toolbox::MessageBox& box);

// stats: 1 code 0..3, 2 max relative gradient, 3 objective, 4 iterations (index 0..3 here).
void QUASINEWTON1(const model::ObjectiveFn& F, int n, const double* x0, double* x, double stats[4],
                  bool& errflag, const QnOptions& opt, Progress& progress);

void QNSTEP(int n, const double* x, double* dx, const double* grad, double f, double minstep,
            const model::ObjectiveFn& F, bool& errflag, double& step, double& fnew);
double MINSTEP(int n, const double* x, const double* dx, double partol);
void BFGS(int n, double* H, const double* s, const double* y);

}  // namespace torvale::solvers
