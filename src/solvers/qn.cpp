/*
 * Minimises an objective from its values alone, keeping in H an estimate of the inverse Hessian.
 * QUASINEWTON1 evaluates the start point, then in each iteration moves along dx = -H grad, either
 * by the QNSTEP line search or by the full step, takes the gradient at the new point, and passes
 * the move and the change of gradient to BFGS, which updates H for the next direction. x, f and
 * grad advance together only once the new value and gradient are known, so an early end can fall
 * back on a consistent point. The scratch array work serves the line search and BFGS in turn.
 */
#include "solvers/qn.hpp"

#include <climits>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "solvers/jacobian.hpp"
#include "solvers/line_search.hpp"

namespace torvale::solvers {

namespace {

constexpr double kMachineEpsilon = 2.220446049250313e-16;  // 2^-52
constexpr double kCurvatureFactor = 1e-8;                  // BFGS skips unless s'y > sqrt(1e-8 s's y'y)
// With the default tolerance of about 6.06e-6 the start point passes only below about 6.06e-9, so
// a merely fairly flat start is still iterated on.
constexpr double kStartPointFactor = 0.001;  // the start point is accepted at 0.001 * qn_gradtol

void set_identity(int n, double* H) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) H[static_cast<std::ptrdiff_t>(j) * n + i] = i == j ? 1.0 : 0.0;
}

}  // namespace

// NaN has to be refused here: it is not below zero, so resolve_defaults would keep it, and each
// comparison with it is false, so the gradient test could not succeed.
std::string QnOptions::validate() const {
  // Any number is a tolerance (a negative one takes the default); any count a cap.
  const auto number = [](const char* name, double v) {
    return std::isnan(v) ? std::string("setting ") + name +
                               ": nan is not a number, of which a negative one takes "
                               "the default"
                         : std::string();
  };
  if (std::string m = number("qn_gradtol", qn_gradtol); !m.empty()) return m;
  return number("qn_partol", qn_partol);
}

QnOptions resolve_defaults(QnOptions opt) {
  if (opt.qn_gradtol < 0.0) opt.qn_gradtol = kQnDefaultGradtol;
  if (opt.qn_partol < 0.0) opt.qn_partol = kQnDefaultPartol;
  return opt;
}

// The range is checked before the cast because converting a double outside the range of int is
// undefined. 2.7 gives 2, -0.5 gives -1 (no iterations), and infinity gives INT_MAX.
int iteration_cap(double limit) {
  if (std::isnan(limit)) return 0;
  if (limit >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (limit <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::floor(limit));
}

// After an update H y = s holds: the new H maps the change of gradient onto the move that caused
// it. For n = 1 with H = 1, s = 2, y = 4: sy = 8, yHy = 16, u = 0, and H becomes 1 + 4/8 - 16/16 =
// 0.5 = s/y.
void BFGS(int n, double* H, const double* s, const double* y, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(2 * static_cast<std::size_t>(n));
    work = own.data();
  }
  double* Hy = work;
  double* u = work + n;
  const auto h = [&](int i, int j) -> double& { return H[static_cast<std::ptrdiff_t>(j) * n + i]; };

  // The products are formed before H is touched, so a refused update leaves it intact. A zero move
  // gives sy = 0 and is refused, which also keeps the divisions by sy from being reached.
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

  // The u term is what separates BFGS from the DFP update. As u'y = 0, it does not disturb H y =
  // s.
  for (int i = 0; i < n; ++i) u[i] = s[i] / sy - Hy[i] / yHy;
  for (int j = 0; j < n; ++j) {
    // One triangle is computed and mirrored, which keeps H exactly symmetric. Overwriting in place
    // works because Hy and u were taken from the old H.
    for (int i = j; i < n; ++i) {
      h(j, i) = h(j, i) + s[j] * s[i] / sy - Hy[j] * Hy[i] / yHy + yHy * u[j] * u[i];
      h(i, j) = h(j, i);
    }
  }
  // A positive definite matrix has a positive diagonal. Once rounding has spoilt that, the
  // collected curvature is dropped and the next direction is plain steepest descent.
  for (int i = 0; i < n; ++i) {
    if (h(i, i) < kMachineEpsilon) {
      set_identity(n, H);
      return;
    }
  }
}

void QNSTEP(int n, const double* x, double* dx, const double* grad, double f, double minstep,
            const model::ObjectiveFn& F, double& step, double& fnew, double* work) {
  std::vector<double> own;
  if (work == nullptr) {
    own.resize(static_cast<std::size_t>(n));
    work = own.data();
  }
  const auto merit = [&](const double* xt) { return F(n, xt); };
  const detail::LineSearchOutcome r = detail::backtrack(n, x, dx, grad, f, minstep, merit, work);
  step = r.step;
  if (!r.backed_out) fnew = r.value;
}

QnSummary QUASINEWTON1(const model::ObjectiveFn& objective, int n, const double* x0, double* x,
                       const QnOptions& options, IterationObserver& observer) {
  if (const std::string why = options.validate(); !why.empty())
    throw std::invalid_argument("QUASINEWTON1: " + why);
  const QnOptions opt = resolve_defaults(options);
  // Keeps a negative n from becoming a huge array size.
  const auto un = static_cast<std::size_t>(n > 0 ? n : 0);
  QnSummary s;
  const model::ObjectiveFn F = [&](int nn, const double* xx) {
    ++s.objective_evaluations;
    return objective(nn, xx);
  };

  // A value or a gradient that is not finite counts as a failed evaluation.
  const auto no_value = [](const model::ObjectiveValue& v) {
    return model::failed(v.status) || !std::isfinite(v.value);
  };

  for (int i = 0; i < n; ++i) x[i] = x0[i];
  const model::ObjectiveValue start = F(n, x);
  double f = start.value;
  if (no_value(start)) {
    s.termination = Termination::evaluation_failed;
    return s;
  }

  std::vector<double> grad(un), gnew(un), dx(un), xnew(un), y(un), H(un * un), work(2 * un);
  CDGRAD(n, x, F, grad.data());
  if (!all_finite(n, grad.data())) {
    s.termination = Termination::evaluation_failed;
    s.value = f;
    return s;
  }
  s.max_relative_gradient = GRADTEST(n, grad.data(), x, f);
  if (kStartPointFactor * opt.qn_gradtol > s.max_relative_gradient) {
    s.termination = Termination::converged;
    s.value = f;
    return s;
  }

  set_identity(n, H.data());
  // With H the identity, -H grad is just -grad.
  for (int i = 0; i < n; ++i) dx[i] = -grad[i];
  double minstep = MINSTEP(n, x, dx.data(), opt.qn_partol);
  int iteration = 1;
  s.iterations = 1;
  // So that a limit below 1 (no iteration) still reports the objective at x.
  s.value = f;
  if (opt.qn_print && observer.on(QnIteration{QnIteration::Event::started, 1, s.max_relative_gradient, 0.0,
                                              f}) == Next::stop) {
    s.termination = Termination::stopped;
    return s;
  }

  double fnew = f;
  // Ends at the last iterate whose value and gradient are known.
  const auto stop_at_x = [&](Termination t) {
    s.termination = t;
    s.value = f;
    return s;
  };
  while (iteration <= opt.qn_maxit) {
    // A direction that is not finite leaves nothing to search along.
    if (!all_finite(n, dx.data())) return stop_at_x(Termination::line_search_failed);
    double step = 1.0;
    if (opt.qn_global) {
      QNSTEP(n, x, dx.data(), grad.data(), f, minstep, F, step, fnew, work.data());
      s.value = fnew;
      if (step < minstep) {
        s.termination = Termination::line_search_failed;
        s.value = f;
        return s;
      }
      // QNSTEP may have shortened dx, and step refers to that shortened dx, so the two must be
      // used together.
      for (int i = 0; i < n; ++i) xnew[i] = x[i] + step * dx[i];
    } else {
      // The full step, taken even when it increases F.
      for (int i = 0; i < n; ++i) xnew[i] = x[i] + dx[i];
      const model::ObjectiveValue full = F(n, xnew.data());
      fnew = full.value;
      s.value = fnew;
      if (no_value(full)) return stop_at_x(Termination::evaluation_failed);
    }
    if (!all_finite(n, xnew.data())) return stop_at_x(Termination::evaluation_failed);

    // Goes into gnew because the gradient at x is still needed for y.
    CDGRAD(n, xnew.data(), F, gnew.data());
    if (!all_finite(n, gnew.data())) return stop_at_x(Termination::evaluation_failed);
    s.max_relative_gradient = GRADTEST(n, gnew.data(), xnew.data(), fnew);
    // The report precedes the convergence test, so the converging iteration is reported too, and a
    // stop at that point takes precedence over converged.
    if (opt.qn_print && observer.on(QnIteration{QnIteration::Event::iteration, s.iterations,
                                                s.max_relative_gradient, step, s.value}) == Next::stop) {
      // At the new point, whose value and gradient are known.
      for (int i = 0; i < n; ++i) x[i] = xnew[i];
      s.value = fnew;
      s.termination = Termination::stopped;
      return s;
    }
    if (s.max_relative_gradient < opt.qn_gradtol) {
      for (int i = 0; i < n; ++i) x[i] = xnew[i];
      s.value = fnew;
      s.termination = Termination::converged;
      return s;
    }

    // dx now becomes s, the move as actually stored in xnew after rounding, and no longer the
    // search direction.
    for (int i = 0; i < n; ++i) {
      dx[i] = xnew[i] - x[i];
      y[i] = gnew[i] - grad[i];
    }
    BFGS(n, H.data(), dx.data(), y.data(), work.data());

    for (int i = 0; i < n; ++i) x[i] = xnew[i];
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j)
        sum += H[static_cast<std::size_t>(j) * un + static_cast<std::size_t>(i)] * gnew[j];
      dx[i] = -sum;
    }
    // gnew takes the old gradient's buffer, which the next pass overwrites.
    f = fnew;
    grad.swap(gnew);
    // The smallest step depends on x and the direction, so it is computed anew for each new pair.
    minstep = MINSTEP(n, x, dx.data(), opt.qn_partol);
    ++iteration;
    s.iterations = iteration;
  }
  // s.value already holds the objective at x, from the last pass or, when no pass ran, from the
  // start. The counter names the iteration that would come next: with qn_maxit 2 it stands at 3.
  s.termination = Termination::iteration_limit;
  return s;
}

}  // namespace torvale::solvers
