#include "solvers/mnr.hpp"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "numlib/linear.hpp"
#include "solvers/jacobian.hpp"
#include "solvers/line_search.hpp"
#include "solvers/qn.hpp"
#include "toolbox/report.hpp"

namespace torvale::solvers {

namespace {

constexpr std::size_t kTermmsgWidth = 50;
constexpr double kMinStepScale = 1e-11;  // MINSTEP2: smallest relative change worth a step

std::string padded(const char* text) {
  std::string s(text);
  s.resize(kTermmsgWidth, ' ');
  return s;
}

double half_sum_of_squares(int n, const double* f) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += f[i] * f[i];
  return 0.5 * s;
}

// Starts from |f1| and takes each later element that is larger, so a NaN
// first element stays and later NaNs are passed over.
double max_abs(int n, const double* f) {
  double m = std::fabs(f[0]);
  for (int i = 1; i < n; ++i) {
    const double a = std::fabs(f[i]);
    if (a > m) m = a;
  }
  return m;
}

bool has_nan(int n, const double* v) {
  for (int i = 0; i < n; ++i)
    if (std::isnan(v[i])) return true;
  return false;
}

// Switches the library's messages and stops off for the life of the guard and
// restores the defaults on every way out, exceptions included.
class QuietLibrary {
 public:
  explicit QuietLibrary(numlib::ErrorState& err) : err_(err) { err_.ERSET(0, 0, 0); }
  ~QuietLibrary() { err_.ERSET(0, 2, 2); }
  QuietLibrary(const QuietLibrary&) = delete;
  QuietLibrary& operator=(const QuietLibrary&) = delete;

 private:
  numlib::ErrorState& err_;
};

int flag(bool b) { return b ? 1 : 0; }

}  // namespace

const std::array<std::string, 7> termmsg = {
    padded("Normal Termination"),
    padded("Not able to evaluate F"),
    padded("Not able to evaluate Jacobian"),
    padded("Not able to solve for dx"),
    padded("Minimal step size in line search"),
    padded("Convergence to minimum"),
    padded("Maximum number of iterations exceeded"),
};

double GRADTEST(int n, const double* grad, const double* x, double fx) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(grad[i]) * abs_or_one(x[i]) / abs_or_one(fx);
    if (v > m) m = v;
  }
  return m;
}

double PARTEST(int n, const double* x, const double* xnew) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(xnew[i] - x[i]) / abs_or_one(xnew[i]);
    if (v > m) m = v;
  }
  return m;
}

// The quasi-Newton rule with the fixed scale 1e-11. A zero direction gives
// +inf, which makes the line search fail at once.
double MINSTEP2(int n, const double* x, const double* dx) { return MINSTEP(n, x, dx, kMinStepScale); }

void MNRSTEP(int n, const double* x, double* dx, const double* grad, double gold, double minstep,
             const model::SystemFn& fcn, bool& errflag, double& step, double* f, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(static_cast<std::size_t>(n));
    work = own.data();
  }
  const auto merit = [&](const double* xt) {
    fcn(n, n, xt, f);
    return half_sum_of_squares(n, f);
  };
  step = detail::backtrack(n, x, dx, grad, gold, minstep, errflag, merit, work).step;
}

void FIXVMN(int n, const double* x0, const model::SystemFn& fcn, bool& errflag, double* x, double stats[6],
            numlib::ErrorState& err, Progress& progress) {
  using report::E;
  using report::F;
  using report::I;
  if (n < 1) throw std::invalid_argument("FIXVMN: the system needs at least one equation");

  const auto un = static_cast<std::size_t>(n);
  std::vector<double> f(un), dx(un), grad(un), rhs(un), xt(un), J(un * un);
  for (int i = 0; i < n; ++i) x[i] = x0[i];
  errflag = false;
  for (int i = 0; i < 6; ++i) stats[i] = 1.0;
  const QuietLibrary quiet(err);

  errflag = false;
  fcn(n, n, x, f.data());
  stats[1] = max_abs(n, f.data());
  double gold = half_sum_of_squares(n, f.data());
  stats[4] = gold;

  progress.clear();
  progress.at(1, 1, report::free_form("Algorithm: modified Newton-Rhapson with line search"));

  double code = 1.0;
  while (stats[5] < kMnrMaxIterations) {
    const auto iteration = static_cast<long long>(stats[5]);
    progress.at(3, 2, "Iteration No.: " + I(4, iteration) + " FError=" + I(2, flag(errflag)));
    progress.log("MNR-Iteration #: " + I(4, iteration) + " FError=" + I(2, flag(errflag)));
    const std::string residuals = "max|fx|= " + E(15, 8, stats[1]) + ", g(x)=" + E(15, 8, stats[4]) +
                                  " max|dx/x|=" + E(15, 8, stats[2]);
    progress.at(4, 2, residuals);
    progress.log(residuals);
    if (errflag) {
      code = 1.0;
      break;
    }

    CDJAC(n, n, x, fcn, J.data());
    progress.log("Error Code from F after call to CDFJAC " + I(2, flag(errflag)));
    if (errflag) {
      code = 2.0;
      break;
    }

    for (int i = 0; i < n; ++i) rhs[i] = -f[i];
    numlib::DLSARG(err, n, J.data(), n, rhs.data(), 1, dx.data());
    // Only a singular matrix stops the iteration; an ill-conditioned one is used as solved.
    if (err.ERRCODE() == numlib::kErrSingular) {
      code = 3.0;
      break;
    }

    for (int i = 0; i < n; ++i) {
      const double* column = J.data() + static_cast<std::ptrdiff_t>(i) * n;
      double s = 0.0;
      for (int j = 0; j < n; ++j) s += column[j] * f[j];
      grad[i] = s;
    }
    stats[3] = GRADTEST(n, grad.data(), x, stats[4]);
    const double minstep = MINSTEP2(n, x, dx.data());
    progress.log("GradTest=" + F(15, 10, stats[3]));
    progress.log("MinStep =" + E(15, 4, minstep));

    double step = 0.0;
    MNRSTEP(n, x, dx.data(), grad.data(), gold, minstep, fcn, errflag, step, f.data(), xt.data());
    const std::string step_line = "Step= " + E(15, 8, step);
    progress.at(5, 2, step_line);
    progress.log(step_line);

    if (step < minstep) {
      // No acceptable step. Small residuals count as converged; a small
      // relative gradient of g (with finite values) means a minimum of g that
      // is not a root.
      if (stats[1] < kMnrTolerance)
        code = 0.0;
      else if (stats[3] < kMnrMinimumGradient && !std::isnan(stats[4]) && !has_nan(n, grad.data()))
        code = 5.0;
      else
        code = 4.0;
      break;
    }

    for (int i = 0; i < n; ++i) xt[i] = x[i] + step * dx[i];
    stats[2] = PARTEST(n, x, xt.data());
    for (int i = 0; i < n; ++i) x[i] = xt[i];

    fcn(n, n, x, f.data());
    stats[1] = max_abs(n, f.data());
    stats[4] = half_sum_of_squares(n, f.data());
    gold = stats[4];
    stats[5] += 1.0;
    if (stats[1] < kMnrTolerance) {
      code = 0.0;
      break;
    }
  }
  if (stats[5] >= kMnrMaxIterations) code = 6.0;
  stats[0] = code;
}

}  // namespace torvale::solvers
