#pragma once
// The run's report in the progress window and LogFile.txt, written from the
// outcome records. Each section is written when its stage has ended, so the
// log holds everything up to a failure and the window shows the run as it
// goes.
#include <vector>

#include "display/console.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {

class RunReport {
 public:
  // channel: the progress window.
  RunReport(display::Console& console, toolbox::RunLog& log, int channel)
      : console_(console), log_(log), channel_(channel) {}

  // The log's first line.
  void date(const std::string& today);
  // The coefficients the search found and their value.
  void search(const model::ModelState& ms, const std::vector<double>& coefficients,
              const solvers::SearchSummary& summary);
  // How the solver ended, its figures and the solution.
  void solve(const model::ModelState& ms, const results::SolveOutcome& outcome);
  void run_time(double seconds);
  // The window's note that the simulation runs.
  void simulation_begins();
  void simulation(const simulation::SimulationSummary& summary);
  // With the basis line of a run whose basis was chosen for it (--accuracy).
  void settings(const model::ModelState& ms, bool chosen_basis = false);

 private:
  void window(const std::string& line);
  void both(const std::string& line);  // the window first, then the log
  void fresh_window();                 // cleared, the cursor at row 1, column 2
  void message_at_top(const std::string& line);

  void termination(const results::SolveOutcome& outcome);
  void statistics(const results::SolveOutcome& outcome);
  void solution(const model::ModelState& ms, const std::vector<double>& par);

  display::Console& console_;
  toolbox::RunLog& log_;
  int channel_;
};

}  // namespace torvale::driver
