#pragma once
// A bound on the work of a solve that may not converge: the continuation's
// stages, a solve from the global solution. The work is counted in
// integrand evaluations (residuals times the nodes of their expectation),
// which cost about the same wherever the run is and make the bound the same
// on any machine and any number of threads; the solve is stopped at the
// first report of its solver past the bound.
#include "model/eval_pool.hpp"
#include "model/model_state.hpp"
#include "solvers/observer.hpp"

namespace torvale::driver {

// About a minute of one core of the development machine (40 ns an integrand).
inline constexpr double kContinuationWork = 1.5e9;

// Integrand evaluations of one residual of ms: its expectation's nodes.
double integrands_per_residual(const model::ModelState& ms);

class WorkBudget final : public solvers::IterationObserver {
 public:
  // used: work already spent before this solve; the pool counts this solve's residuals.
  WorkBudget(solvers::IterationObserver& inner, const model::EvalPool& pool, double per_residual, double used,
             double limit)
      : inner_(inner), pool_(pool), per_residual_(per_residual), used_(used), limit_(limit) {}

  solvers::Next on(const solvers::NewtonIteration& r) override { return check(inner_.on(r)); }
  solvers::Next on(const solvers::QnIteration& r) override { return check(inner_.on(r)); }
  solvers::Next on(const solvers::SearchIteration& r) override { return check(inner_.on(r)); }

  double spent() const { return used_ + per_residual_ * static_cast<double>(pool_.residuals()); }
  bool exhausted() const { return exhausted_; }

 private:
  solvers::Next check(solvers::Next inner) {
    if (inner == solvers::Next::stop) return inner;
    if (spent() > limit_) exhausted_ = true;
    return exhausted_ ? solvers::Next::stop : solvers::Next::proceed;
  }
  solvers::IterationObserver& inner_;
  const model::EvalPool& pool_;
  double per_residual_, used_, limit_;
  bool exhausted_ = false;
};

}  // namespace torvale::driver
