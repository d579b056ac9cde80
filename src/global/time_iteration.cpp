/*
 * Finds the fixed point of ln Psi on a grid of shock and capital nodes by applying one map
 * repeatedly. A pass first lets the states choose against the current Psi and stores the marginal
 * values that follow, then averages these over next period's shock nodes to form the new Psi. The
 * outer loop measures how far the map moved its input, ends on that evidence, and otherwise has
 * the accelerator build the next input from the input and its image.
 */
#include "global/time_iteration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "global/anderson.hpp"
#include "global/choice.hpp"
#include "global/psi_row.hpp"
#include "toolbox/libm.hpp"
#include "toolbox/range_text.hpp"

namespace torvale::global {

std::string TimeIterationOptions::validate() const {
  if (!toolbox::inside(tolerance, 0.0, std::numeric_limits<double>::infinity(), false))
    return toolbox::outside_text("tolerance", tolerance, 0.0, std::numeric_limits<double>::infinity(), false,
                                 "a change of ln Psi");
  if (max_iterations < 1)
    return toolbox::below_text("max_iterations", max_iterations, 1, "time iteration iterates");
  if (acceleration < 0)
    return toolbox::below_text("acceleration", acceleration, 0, "a depth cannot be negative");
  if (acceleration > kDeepestAcceleration)
    return toolbox::above_text("acceleration", acceleration, kDeepestAcceleration,
                               "the deepest acceleration it keeps the history of");
  return {};
}

std::string TimeIterationSummary::message() const {
  switch (termination) {
    case Termination::converged:
      return "converged";
    case Termination::no_convergence:
      return "no convergence within the iterations";
    case Termination::not_finite:
      return "an iterate was not finite";
    case Termination::stopped:
      return "stopped";
  }
  // Reached only when termination holds a value outside the enumerators; the switch has no
  // default.
  return {};
}

namespace {

// The map G of one iteration and what it keeps between calls.
class Iteration {
 public:
  // Keeps references to the economy, shock and grid, so they must outlive the object. What depends
  // on the state alone (e^z, k^alpha1, the state terms) is computed once here, since only Psi
  // changes between passes.
  Iteration(const model::Economy& econ, double beta, const ShockOperator& shock, const CapitalGrid& grid)
      : econ_(econ), beta_(beta), shock_(shock), grid_(grid) {
    const std::size_t nz = static_cast<std::size_t>(shock.size()), nk = static_cast<std::size_t>(grid.n);
    rows_.resize(nz);
    guess_.assign(nz * nk, 0.0);
    g_.resize(nz * nk);
    ez_.resize(nz);
    for (std::size_t r = 0; r < nz; ++r) ez_[r] = std::exp(shock.node(static_cast<int>(r)));
    k_.resize(nk);
    k_alpha1_.resize(nk);
    for (std::size_t m = 0; m < nk; ++m) {
      k_[m] = grid.k(static_cast<int>(m));
      k_alpha1_[m] = toolbox::libm::pow(k_[m], econ.alpha1);
      // The first guess of a state's choice is the coordinate of its own capital node. Only row 0
      // is filled here; the last loop copies it to the other rows.
      guess_[m] = grid.x(static_cast<int>(m));
    }
    terms_.resize(nz * nk);
    for (std::size_t r = 0; r < nz; ++r)
      for (std::size_t m = 0; m < nk; ++m) terms_[r * nk + m] = state_terms(econ, ez_[r], k_[m]);
    for (std::size_t r = 1; r < nz; ++r)
      std::copy(guess_.begin(), guess_.begin() + static_cast<long>(nk),
                guess_.begin() + static_cast<long>(r * nk));
  }

  // out = G(in); both nz x nk.
  void apply(const double* in, double* out, const toolbox::Team& team) {
    const int nz = shock_.size(), nk = grid_.n;
    team.for_each(nz, [&](int r, int) {
      const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(nk);
      PsiRow& row = rows_[static_cast<std::size_t>(r)];
      row.fit(in + base, nk, grid_.x0, grid_.h);
      for (int m = 0; m < nk; ++m) {
        const std::size_t i = base + static_cast<std::size_t>(m);
        const Choice ch = choose(econ_, row, terms_[i], guess_[i]);
        g_[i] = marginal_value(econ_, ch, ez_[static_cast<std::size_t>(r)],
                               k_alpha1_[static_cast<std::size_t>(m)]);
      }
    });
    // Needs g_ complete: row i reads rows first(i) to last(i), not just its own, so this loop
    // cannot be merged with the one above.
    team.for_each(nz, [&](int i, int) {
      const std::size_t base = static_cast<std::size_t>(i) * static_cast<std::size_t>(nk);
      const int f = shock_.first(i), l = shock_.last(i);
      const auto g = [&](int r, int m) {
        return g_[static_cast<std::size_t>(r) * static_cast<std::size_t>(nk) + static_cast<std::size_t>(m)];
      };
      for (int m = 0; m < nk; ++m) {
        double s = 0.0;
        for (int r = f; r <= l; ++r) s += shock_.weight(i, r) * g(r, m);
        // The cubic's weights are not all positive: where the integrand spans
        // orders of magnitude across a few nodes (high risk aversion, far
        // corners) their sum can fall to zero or below. The linear
        // interpolant's weights cannot, and serve there.
        if (!(s > 0.0) || !std::isfinite(s)) {
          // The negated test catches a NaN sum too. Weights of -0.1 and 1.1 on values 1000 and 1
          // give -98.9, which has no logarithm, so this one state is summed again while its
          // neighbours keep the cubic.
          s = 0.0;
          for (int r = f; r <= l; ++r) s += shock_.linear_weight(i, r) * g(r, m);
        }
        out[base + static_cast<std::size_t>(m)] = std::log(beta_ * s);
      }
    });
  }

 private:
  const model::Economy& econ_;
  double beta_;
  const ShockOperator& shock_;
  const CapitalGrid& grid_;
  std::vector<PsiRow> rows_;
  std::vector<double> guess_, g_, ez_, k_, k_alpha1_;
  std::vector<StateTerms> terms_;
};

}  // namespace

TimeIterationSummary time_iteration(const model::Economy& econ, double beta, const ShockOperator& shock,
                                    const CapitalGrid& grid, std::vector<double>& lnpsi,
                                    const TimeIterationOptions& options, const toolbox::Team& team,
                                    TimeIterationObserver* observer) {
  if (const std::string why = options.validate(); !why.empty())
    throw std::invalid_argument("time_iteration: " + why);
  TimeIterationSummary summary;
  // The buffers take their size from lnpsi while the map walks shock.size() x grid.n entries, so
  // the two must agree on entry.
  const std::size_t n = lnpsi.size();
  Iteration map(econ, beta, shock, grid);
  Anderson accel(static_cast<int>(n), options.acceleration);
  std::vector<double> gx(n), next(n);
  for (int it = 1; it <= options.max_iterations; ++it) {
    map.apply(lnpsi.data(), gx.data(), team);
    double change = 0.0;
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) {
      // A flag of its own is needed because std::max(change, NaN) returns change, which would hide
      // a NaN.
      if (!std::isfinite(gx[i])) finite = false;
      change = std::max(change, std::fabs(gx[i] - lnpsi[i]));
    }
    summary.iterations = it;
    summary.change = change;
    // Returns before the swap, so lnpsi keeps the input of the failed pass and not its image.
    if (!finite) {
      summary.termination = Termination::not_finite;
      return summary;
    }
    // The change is the distance between the input and its image under the map, not the length of
    // an accelerated step. The test is strict, and the image is what the caller receives.
    if (change < options.tolerance) {
      lnpsi.swap(gx);
      summary.termination = Termination::converged;
      return summary;
    }
    // Asked only after the two tests above, so a pass that converges or fails is not reported to
    // the observer.
    if (observer && !observer->iteration(it, change)) {
      lnpsi.swap(gx);
      summary.termination = Termination::stopped;
      return summary;
    }
    // The swap makes the mixed iterate the next input and leaves the old one as scratch. It
    // happens after the last permitted pass too, so without convergence lnpsi holds an iterate the
    // map has not been applied to.
    accel.next(lnpsi.data(), gx.data(), next.data());
    lnpsi.swap(next);
  }
  summary.termination = Termination::no_convergence;
  return summary;
}

}  // namespace torvale::global
