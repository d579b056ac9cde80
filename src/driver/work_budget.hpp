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

// About a minute of one core of the development machine (40 ns an
// integrand); and at most this many iterations of the solvers in all, since
// a small basis' solves cost more in their iterations' overhead than in
// their integrands.
inline constexpr double kContinuationWork = 1.0e9;
inline constexpr int kContinuationIterations = 1500;

// Integrand evaluations of one residual of ms: its expectation's nodes.
double integrands_per_residual(const model::ModelState& ms);

class WorkBudget final : public solvers::IterationObserver {
 public:
  // used: work already spent before this solve; the pool counts this solve's residuals.
  // iterations: the solvers' iterations already taken before this solve.
  WorkBudget(solvers::IterationObserver& inner, const model::EvalPool& pool, double per_residual, double used,
             int iterations = 0, double limit = kContinuationWork,
             int iteration_limit = kContinuationIterations)
      : inner_(inner),
        pool_(pool),
        per_residual_(per_residual),
        used_(used),
        limit_(limit),
        iterations_(iterations),
        iteration_limit_(iteration_limit) {}

  solvers::Next on(const solvers::NewtonIteration& r) override {
    if (r.event == solvers::NewtonIteration::Event::iterate) ++iterations_;
    return check(inner_.on(r));
  }
  solvers::Next on(const solvers::QnIteration& r) override {
    if (r.event == solvers::QnIteration::Event::iteration) ++iterations_;
    return check(inner_.on(r));
  }
  solvers::Next on(const solvers::SearchIteration& r) override { return check(inner_.on(r)); }

  double spent() const { return used_ + per_residual_ * static_cast<double>(pool_.residuals()); }
  int iterations() const { return iterations_; }
  bool exhausted() const { return exhausted_; }

 private:
  solvers::Next check(solvers::Next inner) {
    if (inner == solvers::Next::stop) return inner;
    if (spent() > limit_ || iterations_ > iteration_limit_) exhausted_ = true;
    return exhausted_ ? solvers::Next::stop : solvers::Next::proceed;
  }
  solvers::IterationObserver& inner_;
  const model::EvalPool& pool_;
  double per_residual_, used_, limit_;
  int iterations_, iteration_limit_;
  bool exhausted_ = false;
};

}  // namespace torvale::driver
