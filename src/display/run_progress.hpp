#pragma once
// The progress line's view of a run: fed by the records the search and the
// solvers hand their observer, by the simulation's completed paths and by
// the run's stages, it keeps the line's activity up to date. Each record
// costs a lock and a few stores; drawing is the line's own thread's work.
#include "display/status_line.hpp"
#include "simulation/path_observer.hpp"
#include "solvers/observer.hpp"

namespace torvale::display {

class RunProgress final : public solvers::IterationObserver, public simulation::PathObserver {
 public:
  // generations: of the search (0 when there is none); paths: of the simulation.
  RunProgress(StatusLine& line, int generations, int paths)
      : line_(line), generations_(generations), paths_(paths) {}

  solvers::Next on(const solvers::NewtonIteration& it) override;
  solvers::Next on(const solvers::QnIteration& it) override;
  solvers::Next on(const solvers::SearchIteration& it) override;
  void completed(const simulation::SimPaths& paths) override;

  // The phases as the run enters them, so that the line names them also when
  // a solver reports nothing (qn_print=F).
  void search_begins();
  void solve_begins(bool least_squares);
  void check_begins();
  void simulation_begins();
  // A continuation stage from 1 begins; 0: the run has no more stages.
  void stage_begins(int stage);

 private:
  void phase(Activity::Phase p, const char* method, long long count, long long total);

  StatusLine& line_;
  int generations_;
  int paths_;
};

}  // namespace torvale::display
