#include "driver/torvale.hpp"

#include <utility>

#include "driver/console_progress.hpp"
#include "driver/pipeline.hpp"
#include "driver/progress_window.hpp"
#include "driver/run_report.hpp"
#include "driver/solver_progress.hpp"
#include "model/eval_state.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {

namespace {

constexpr int kWindow = 10;  // channel of the progress window
constexpr const char* kLogFile = "LogFile.txt";

}  // namespace

int TORVALE(Console& console, numlib::RandomStream& rng, numlib::ErrorState& err, RunStats* figures) {
  const RunFiles files;
  model::ModelState ms = load_settings(files, console);
  RunArrays arrays(ms);

  // The run time covers everything from the window's opening to the solution report.
  INITIALSETTINGS(console);
  MAKESMALLWINDOW(console, kWindow, "Program Progress", 2);
  toolbox::RunClock clock;
  clock.start();

  toolbox::RunLog log;
  log.open(kLogFile);
  RunReport report(console, log, kWindow);
  report.date(toolbox::MYDATE());

  define_model(ms, files);
  const model::ModelState& state = ms;  // read-only from here on

  model::EvalState es(state);
  ConsoleProgress sink(console, &log);
  SolverProgress progress(sink);

  RunOutcome outcome;
  outcome.start = find_start(state, es, std::move(arrays.start), files, console, rng, progress);
  if (outcome.start.search) report.search(state, outcome.start.coefficients, *outcome.start.search);

  outcome.solve =
      solve(state, es, outcome.start.coefficients, std::move(arrays.solution), files, console, err, progress);
  report.solve(state, outcome.solve);

  outcome.seconds = clock.elapsed();
  if (figures) {
    figures->code = outcome.solve.code();
    figures->iterations = static_cast<double>(outcome.solve.iterations());
    figures->residuals = es.residuals;
    figures->seconds = outcome.seconds;
  }
  report.run_time(outcome.seconds);

  check(state, outcome.solve);
  if (outcome.solve.converged()) {
    report.simulation_begins();
    outcome.simulation = simulate(state, outcome.solve, rng, err, arrays.paths);
    report.simulation(*outcome.simulation);
  }

  report.settings(state);
  log.close();
  return outcome.simulation ? kExitNormal : kExitNoSolution;
}

}  // namespace torvale::driver
