#pragma once
// Two observers where the solvers or the simulation take one: each record
// goes to the first, then to the second when there is one.
#include "simulation/path_observer.hpp"
#include "solvers/observer.hpp"

namespace torvale::display {

class IterationTee final : public solvers::IterationObserver {
 public:
  IterationTee(solvers::IterationObserver& first, solvers::IterationObserver* second)
      : first_(first), second_(second) {}
  solvers::Next on(const solvers::NewtonIteration& it) override { return pass(it); }
  solvers::Next on(const solvers::QnIteration& it) override { return pass(it); }
  solvers::Next on(const solvers::SearchIteration& it) override { return pass(it); }

 private:
  // Both are told; either may stop the solver.
  template <class Record>
  solvers::Next pass(const Record& it) {
    const solvers::Next a = first_.on(it);
    const solvers::Next b = second_ != nullptr ? second_->on(it) : solvers::Next::proceed;
    return a == solvers::Next::stop || b == solvers::Next::stop ? solvers::Next::stop
                                                                : solvers::Next::proceed;
  }
  solvers::IterationObserver& first_;
  solvers::IterationObserver* second_;
};

class PathTee final : public simulation::PathObserver {
 public:
  PathTee(simulation::PathObserver& first, simulation::PathObserver* second)
      : first_(first), second_(second) {}
  void completed(const simulation::SimPaths& paths) override {
    first_.completed(paths);
    if (second_ != nullptr) second_->completed(paths);
  }

 private:
  simulation::PathObserver& first_;
  simulation::PathObserver* second_;
};

}  // namespace torvale::display
