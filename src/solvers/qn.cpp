#include "solvers/qn.hpp"

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <system_error>
#include <vector>

#include "solvers/jacobian.hpp"
#include "solvers/line_search.hpp"
#include "solvers/mnr.hpp"
#include "toolbox/report.hpp"

namespace torvale::solvers {

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kCurvatureFactor = 1e-8;                  // BFGS skips unless s'y > sqrt(1e-8 s's y'y)
constexpr double kStartPointFactor = 0.001;  // the start point is accepted at 0.001 * qn_gradtol

void set_identity(int n, double* H) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) H[static_cast<std::ptrdiff_t>(j) * n + i] = i == j ? 1.0 : 0.0;
}

}  // namespace

QnOptions resolve_defaults(QnOptions opt) {
  if (opt.qn_gradtol < 0.0) opt.qn_gradtol = kQnDefaultGradtol;
  if (opt.qn_partol < 0.0) opt.qn_partol = kQnDefaultPartol;
  return opt;
}

QnOptions read_qnp(const std::string& file, toolbox::MessageBox& box) {
  QnOptions opt;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    toolbox::GETD("qn_gradtol", file, opt.qn_gradtol, box);
    toolbox::GETD("qn_partol", file, opt.qn_partol, box);
    toolbox::GETD("qn_maxit", file, opt.qn_maxit, box);
    toolbox::GETL("qn_print", file, opt.qn_print, box);
    toolbox::GETL("qn_global", file, opt.qn_global, box);
  }
  return resolve_defaults(opt);
}

double MINSTEP(int n, const double* x, const double* dx, double partol) {
  double m = 0.0;
  for (int i = 0; i < n; ++i) {
    const double v = std::fabs(dx[i]) / abs_or_one(x[i]);
    if (v > m) m = v;
  }
  return partol / m;
}

void BFGS(int n, double* H, const double* s, const double* y, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(2 * static_cast<std::size_t>(n));
    work = own.data();
  }
  double* Hy = work;
  double* u = work + n;
  const auto h = [&](int i, int j) -> double& { return H[static_cast<std::ptrdiff_t>(j) * n + i]; };

  double sy = 0.0, yHy = 0.0, ss = 0.0, yy = 0.0;
  for (int i = 0; i < n; ++i) sy += s[i] * y[i];
  for (int i = 0; i < n; ++i) {
    double v = 0.0;
    for (int j = 0; j < n; ++j) v += h(i, j) * y[j];
    Hy[i] = v;
  }
  for (int i = 0; i < n; ++i) yHy += y[i] * Hy[i];
  for (int i = 0; i < n; ++i) ss += s[i] * s[i];
  for (int i = 0; i < n; ++i) yy += y[i] * y[i];

  // Curvature condition with a cosine margin; otherwise H is kept as it is.
  if (!(std::sqrt(kCurvatureFactor * ss * yy) < sy)) return;

  for (int i = 0; i < n; ++i) u[i] = s[i] / sy - Hy[i] / yHy;
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      h(j, i) = h(j, i) + s[j] * s[i] / sy - Hy[j] * Hy[i] / yHy + yHy * u[j] * u[i];
      h(i, j) = h(j, i);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (h(i, i) < kMachineEpsilon) {
      set_identity(n, H);
      return;
    }
  }
}

void QNSTEP(int n, const double* x, double* dx, const double* grad, double f, double minstep,
            const model::ObjectiveFn& F, bool& errflag, double& step, double& fnew, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(static_cast<std::size_t>(n));
    work = own.data();
  }
  const auto merit = [&](const double* xt) { return F(n, xt); };
  const detail::LineSearchOutcome r = detail::backtrack(n, x, dx, grad, f, minstep, errflag, merit, work);
  step = r.step;
  if (!r.backed_out) fnew = r.value;
}

void QUASINEWTON1(const model::ObjectiveFn& F, int n, const double* x0, double* x, double stats[4],
                  bool& errflag, const QnOptions& options, Progress& progress) {
  using report::I;
  const QnOptions opt = resolve_defaults(options);
  const auto un = static_cast<std::size_t>(n > 0 ? n : 0);

  for (int i = 0; i < n; ++i) x[i] = x0[i];
  errflag = false;
  double f = F(n, x);
  if (errflag) {
    stats[0] = 1.0;
    return;
  }

  std::vector<double> grad(un), gnew(un), dx(un), xnew(un), y(un), H(un * un), work(2 * un);
  CDGRAD(n, x, F, grad.data());
  stats[1] = GRADTEST(n, grad.data(), x, f);
  if (kStartPointFactor * opt.qn_gradtol > stats[1]) {
    stats[0] = 0.0;
    stats[2] = f;
    return;
  }

  set_identity(n, H.data());
  for (int i = 0; i < n; ++i) dx[i] = -grad[i];
  double minstep = MINSTEP(n, x, dx.data(), opt.qn_partol);
  stats[3] = 1.0;
  // So that a limit below 1 (no iteration) still reports the objective at x.
  stats[2] = f;
  if (opt.qn_print) {
    progress.clear();
    progress.at(1, 1, report::free_form("Algorithm Quasi Newton1"));
  }

  double fnew = f;
  while (stats[3] <= opt.qn_maxit) {
    double step = 1.0;
    if (opt.qn_global) {
      QNSTEP(n, x, dx.data(), grad.data(), f, minstep, F, errflag, step, fnew, work.data());
      stats[2] = fnew;
      if (step < minstep) {
        stats[0] = 2.0;
        stats[2] = f;
        return;
      }
      for (int i = 0; i < n; ++i) xnew[i] = x[i] + step * dx[i];
    } else {
      // The full step, taken even when it increases F.
      for (int i = 0; i < n; ++i) xnew[i] = x[i] + dx[i];
      fnew = F(n, xnew.data());
      stats[2] = fnew;
    }

    CDGRAD(n, xnew.data(), F, gnew.data());
    stats[1] = GRADTEST(n, gnew.data(), xnew.data(), fnew);
    if (opt.qn_print) {
      progress.at(2, 1, "Iteration No. " + I(5, static_cast<long long>(stats[3])));
      progress.at(3, 1, "Max. Rel. Grad: " + report::F(20, 15, stats[1]));
      progress.at(4, 1, "Steplength:     " + report::F(20, 15, step));
      progress.at(5, 1, "f(x):           " + report::F(20, 15, stats[2]));
    }
    if (stats[1] < opt.qn_gradtol) {
      for (int i = 0; i < n; ++i) x[i] = xnew[i];
      stats[2] = fnew;
      stats[0] = 0.0;
      return;
    }

    for (int i = 0; i < n; ++i) {
      dx[i] = xnew[i] - x[i];
      y[i] = gnew[i] - grad[i];
    }
    BFGS(n, H.data(), dx.data(), y.data(), work.data());

    for (int i = 0; i < n; ++i) x[i] = xnew[i];
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j)
        s += H[static_cast<std::size_t>(j) * un + static_cast<std::size_t>(i)] * gnew[j];
      dx[i] = -s;
    }
    f = fnew;
    grad.swap(gnew);
    minstep = MINSTEP(n, x, dx.data(), opt.qn_partol);
    stats[3] += 1.0;
  }
  stats[0] = 3.0;
}

}  // namespace torvale::solvers
