/*
 * Minimises F = f'f, the sum of squared residuals, by damped Gauss-Newton steps. Each outer pass
 * forms the Jacobian at the current point, derives the gradient and the column scales from it,
 * reports to the observer and tests for convergence. An inner loop then raises the damping mu
 * until a trial step lowers F, the step becomes negligible or the rejections run out. The output x
 * is overwritten only by a trial that lowers F, so it ends at the last such point or at the start;
 * mu carries over between passes.
 */
#include "solvers/levenberg_marquardt.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "numlib/least_squares.hpp"

namespace torvale::solvers {

// Gives the first complaint found, or an empty string when the options can be used;
// LevenbergMarquardt turns a complaint into an exception before it touches x.
std::string LevenbergMarquardtOptions::validate() const {
  if (max_iterations < 1) return "max_iterations must be at least 1";
  // Written as negated comparisons so that a NaN tolerance is refused too: NaN < 0.0 would be
  // false and let it through.
  if (!(gradient_tolerance >= 0.0) || !(step_tolerance >= 0.0) || !(function_tolerance >= 0.0))
    return "the tolerances must be numbers of at least 0";
  if (!(initial_damping > 0.0) || !std::isfinite(initial_damping)) return "initial_damping must be above 0";
  if (max_rejections < 1) return "max_rejections must be at least 1";
  return {};
}

namespace {

// There is no factor 1/2 here, which is why the gradient formed from J and f carries a factor 2.
double sum_of_squares(const std::vector<double>& f) {
  double s = 0.0;
  for (const double v : f) s += v * v;
  return s;
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double a) { return std::isfinite(a); });
}

const char* message_of(Termination t) {
  switch (t) {
    case Termination::converged:
      return "Converged";
    case Termination::evaluation_failed:
      return "Not able to evaluate the residuals at the start";
    case Termination::jacobian_failed:
      return "Not able to evaluate the Jacobian";
    case Termination::line_search_failed:
      return "No further decrease of the sum of squares possible";
    case Termination::iteration_limit:
      return "Maximum number of iterations exceeded";
    case Termination::stopped:
      return "Stopped by the caller";
    default:
      return "Ended";
  }
}

}  // namespace

LevenbergMarquardtSummary LevenbergMarquardt(const LeastSquaresProblem& problem, const double* x0, double* x,
                                             const LevenbergMarquardtOptions& options,
                                             IterationObserver& observer) {
  if (const std::string why = options.validate(); !why.empty())
    throw std::invalid_argument("LevenbergMarquardt: " + why);
  const int m = problem.m, n = problem.n;
  if (n < 1 || m < n) throw std::invalid_argument("LevenbergMarquardt: needs 1 <= n <= m");
  const std::size_t um = static_cast<std::size_t>(m), un = static_cast<std::size_t>(n);
  LevenbergMarquardtSummary out;
  // Hands back a copy of out as it stands, so the counters, value and gradient measure must be up
  // to date before the call.
  const auto finish = [&out](Termination t) {
    out.termination = t;
    out.message = message_of(t);
    return out;
  };

  std::copy(x0, x0 + n, x);
  std::vector<double> f(um), ftrial(um), J(um * un), xtrial(un), g(un), d(un), h(un);
  // The damped step solves [J; sqrt(mu d)] h = [-f; 0] by QR, which keeps
  // the conditioning of J (the normal equations would square it).
  std::vector<double> A((um + un) * un), b(um + un);
  numlib::LeastSquaresWork work;

  ++out.residual_evaluations;
  if (model::failed(problem.residuals(x, f.data())) || !all_finite(f))
    return finish(Termination::evaluation_failed);
  double F = sum_of_squares(f);
  out.value = F;
  double mu = 0.0, grow = 2.0;

  for (;;) {
    if (out.iterations >= options.max_iterations) return finish(Termination::iteration_limit);
    ++out.iterations;
    if (model::failed(problem.jacobian(x, J.data())) || !all_finite(J))
      return finish(Termination::jacobian_failed);
    double largest = 0.0, test = 0.0;
    for (std::size_t l = 0; l < un; ++l) {
      const double* col = J.data() + l * um;
      double gl = 0.0, dl = 0.0;
      for (std::size_t i = 0; i < um; ++i) {
        gl += col[i] * f[i];
        dl += col[i] * col[i];
      }
      // With d[l], the squared length of column l, this gives the gradient 2J'f and the diagonal
      // of J'J in one sweep over the column.
      g[l] = 2.0 * gl;
      d[l] = dl;
      largest = std::max(largest, dl);
      test = std::max(test, std::fabs(g[l]) * std::max(std::fabs(x[l]), 1.0));
    }
    out.max_relative_gradient = test / std::max(F, 1.0);
    // Columns that barely move the residuals are damped as a small share of
    // the largest, so that the damped system always has full rank.
    const double floor = largest > 0.0 ? largest * 1e-16 : 1.0;
    for (double& dl : d) dl = std::max(dl, floor);
    // Holds on the first pass, since validate() demands a positive initial damping; later passes
    // keep the mu that the last accepted step left.
    if (mu == 0.0) mu = options.initial_damping;

    LeastSquaresIteration record;
    record.iteration = out.iterations;
    record.value = F;
    record.max_relative_gradient = out.max_relative_gradient;
    record.damping = mu;
    // The observer runs before the gradient test, so it also sees the point at which that test
    // ends the search, and its stop takes precedence.
    if (observer.on(record) == Next::stop) return finish(Termination::stopped);
    // An all-zero J has a zero gradient and ends here, before the damping rows divide by largest.
    if (out.max_relative_gradient <= options.gradient_tolerance) return finish(Termination::converged);

    bool accepted = false;
    for (int rejected = 0; !accepted; ++rejected) {
      if (rejected >= options.max_rejections) return finish(Termination::line_search_failed);
      const std::size_t rows = um + un;
      for (std::size_t l = 0; l < un; ++l) {
        std::copy(J.begin() + static_cast<std::ptrdiff_t>(l * um),
                  J.begin() + static_cast<std::ptrdiff_t>((l + 1) * um),
                  A.begin() + static_cast<std::ptrdiff_t>(l * rows));
        std::fill(A.begin() + static_cast<std::ptrdiff_t>(l * rows + um),
                  A.begin() + static_cast<std::ptrdiff_t>((l + 1) * rows), 0.0);
        // Equals sqrt(mu * d[l]), at row m + l of column l. With m = 3 and n = 2 a column has 5
        // rows, so for l = 1 the index is 5 + 3 + 1 = 9, the last entry of A.
        A[l * rows + um + l] = std::sqrt(mu * largest) * std::sqrt(d[l] / largest);
      }
      for (std::size_t i = 0; i < um; ++i) b[i] = -f[i];
      std::fill(b.begin() + static_cast<std::ptrdiff_t>(um), b.end(), 0.0);
      if (!numlib::least_squares(m + n, n, A.data(), b.data(), h.data(), work)) {
        // An unsolved system counts as a rejection. The factor doubles each time: three rejections
        // in a row multiply mu by 2 * 4 * 8 = 64.
        mu *= grow;
        grow *= 2.0;
        continue;
      }
      // The decrease the linear model predicts: F - |f + J h|^2.
      double predicted = 0.0, biggest_step = 0.0;
      for (std::size_t i = 0; i < um; ++i) {
        double r = f[i];
        for (std::size_t l = 0; l < un; ++l) r += J[l * um + i] * h[l];
        predicted += r * r;
      }
      predicted = F - predicted;
      for (std::size_t l = 0; l < un; ++l) {
        xtrial[l] = x[l] + h[l];
        biggest_step = std::max(biggest_step, std::fabs(h[l]) / std::max(std::fabs(x[l]), 1.0));
      }
      // A step this small is the last: taken when it lowers F.
      const bool last = biggest_step <= options.step_tolerance;
      ++out.residual_evaluations;
      const bool ok = !model::failed(problem.residuals(xtrial.data(), ftrial.data())) && all_finite(ftrial);
      const double Ftrial = ok ? sum_of_squares(ftrial) : 0.0;
      // A trial that cannot be evaluated counts as a rise in F, so more damping is tried instead
      // of ending the search.
      const double actual = ok ? F - Ftrial : -1.0;
      if (last) {
        if (ok && actual > 0.0) {
          std::copy(xtrial.begin(), xtrial.end(), x);
          F = Ftrial;
          out.value = F;
        }
        return finish(Termination::converged);
      }
      if (ok && actual > 0.0 && predicted > 0.0) {
        const double rho = actual / predicted;
        std::copy(xtrial.begin(), xtrial.end(), x);
        f.swap(ftrial);
        const double before = F;
        F = Ftrial;
        out.value = F;
        // Nielsen's update: less damping the better the model predicted.
        const double c = 2.0 * rho - 1.0;
        // rho = 1 gives c = 1 and cuts mu to a third, the most allowed; rho = 0.5 leaves mu as it
        // is; rho = 0.25 gives c = -0.5 and raises it by 1.125.
        mu *= std::max(1.0 / 3.0, 1.0 - c * c * c);
        grow = 2.0;
        accepted = true;
        if (actual <= options.function_tolerance * before) {
          ++out.iterations;
          // J still belongs to the point before the step, so it is formed again to report the
          // gradient at the final x. If that fails, the earlier measure stays and the result is
          // still converged.
          if (!model::failed(problem.jacobian(x, J.data())) && all_finite(J)) {
            double t = 0.0;
            for (std::size_t l = 0; l < un; ++l) {
              double gl = 0.0;
              for (std::size_t i = 0; i < um; ++i) gl += J[l * um + i] * f[i];
              t = std::max(t, std::fabs(2.0 * gl) * std::max(std::fabs(x[l]), 1.0));
            }
            out.max_relative_gradient = t / std::max(F, 1.0);
          }
          return finish(Termination::converged);
        }
      } else {
        mu *= grow;
        grow *= 2.0;
      }
    }
  }
}

}  // namespace torvale::solvers
