#pragma once
// The progress lines of the solvers and the search, as the users know them:
// each iteration record drawn at its rows and columns of the progress window,
// and the Newton-Raphson lines also in the run log.
#include "display/progress_sink.hpp"
#include "solvers/observer.hpp"

namespace torvale::display {

class SolverProgress final : public solvers::IterationObserver {
 public:
  explicit SolverProgress(ProgressSink& sink) : sink_(sink) {}

  solvers::Next on(const solvers::NewtonIteration& it) override;
  solvers::Next on(const solvers::QnIteration& it) override;
  solvers::Next on(const solvers::SearchIteration& it) override;

 private:
  ProgressSink& sink_;
};

}  // namespace torvale::display
