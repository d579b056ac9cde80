#include "driver/torvale.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "diagnostics/simulated_states.hpp"
#include "driver/console_progress.hpp"
#include "driver/continued_solve.hpp"
#include "driver/observer_tee.hpp"
#include "driver/pipeline.hpp"
#include "driver/progress_window.hpp"
#include "driver/run_progress.hpp"
#include "driver/run_report.hpp"
#include "driver/solver_progress.hpp"
#include "driver/solver_settings.hpp"
#include "results/stored_solution.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {

namespace {

constexpr int kWindow = 10;  // channel of the progress window
constexpr const char* kLogFile = "LogFile.txt";

std::string stats_of(const char* where, const diagnostics::EulerErrorStats& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s max log10 %.2f, mean log10 %.2f over %lld states", where, s.max_log10,
                s.mean_log10, s.points);
  return buf;
}

}  // namespace

std::string euler_errors_text(const RunStats& figures) {
  if (!figures.euler_grid) return "euler errors: not evaluated, the solver did not end normally";
  std::string line = "euler errors: " + stats_of("grid", *figures.euler_grid);
  if (figures.euler_simulated) line += "; " + stats_of("simulated", *figures.euler_simulated);
  return line;
}

int TORVALE(Console& console, numlib::RandomStream& rng, numlib::ErrorState& err, RunStats* figures,
            results::RunOutput* output, const RunOptions& options) {
  const RunFiles files;
  model::ModelState ms = load_settings(files, console);
  if (options.kdomain) {
    ms.kdomain_lo = options.kdomain->lo;
    ms.kdomain_hi = options.kdomain->hi;
    ms.derive_domain();
  }
  // --start overrides initialize: no search, and GSP1.txt is not read. A
  // stored solution that cannot serve stops the run before anything is written.
  const bool continued = options.start.has_value();
  std::optional<results::StoredSolution> stored;
  if (continued && *options.start != kPerturbation) stored = results::read_stored_solution(*options.start);
  const std::optional<solvers::GaOptions> search =
      continued ? std::nullopt : search_settings(ms, files, console);
  const int path_windows = output ? output->path_windows() : 0;
  memory::RunShape shape;
  shape.threads = options.threads;
  shape.side_by_side = paths_side_by_side(options.fast);
  shape.search = search;
  shape.path_windows = path_windows;
  shape.simulated_states = kSimulatedErrorStates;
  check_memory(ms, shape, files);
  RunArrays arrays(ms, path_windows);
  if (output) output->run_starts(ms);

  // The run time covers everything from the window's opening to the solution report.
  INITIALSETTINGS(console);
  MAKESMALLWINDOW(console, kWindow, "Program Progress", 2);
  toolbox::RunClock clock;
  clock.start();

  toolbox::RunLog log;
  log.open(kLogFile);
  RunReport report(console, log, kWindow);
  const std::string today = toolbox::MYDATE();
  report.date(today);

  define_model(ms);
  const model::ModelState& state = ms;  // read-only from here on

  Workers workers(state, options.threads, options.fast);
  ConsoleProgress sink(console, &log);
  SolverProgress window(sink);
  // The progress line, when the console has one, sees what the window sees.
  std::optional<RunProgress> line;
  if (console.status_line()) line.emplace(*console.status_line(), search ? search->ngen : 0, state.nofs);
  IterationTee progress(window, line ? &*line : nullptr);

  results::RunOutcome outcome;
  long long stage_residuals = 0;
  // The search draws from the shuffled generator, started where the run's
  // stream stands, and the simulation after it goes on drawing from it.
  std::optional<numlib::ShuffledStream> shuffled;
  if (search) shuffled.emplace(rng);
  if (continued) {
    const solvers::QnOptions qn = state.lsq ? continued_qn_options(files.qnp, console) : solvers::QnOptions{};
    if (line) line->solve_begins(state.lsq);
    ContinuedSolve cont = solve_by_continuation(state, qn, stored, console, workers.team, options.fast,
                                                line ? &*line : nullptr);
    for (const std::string& text : cont.log_lines) log.write_line(text);
    outcome.solve = std::move(cont.solve);
    outcome.start.continuation =
        results::ContinuationRecord{*options.start, !stored.has_value(), std::move(cont.continuation.stages),
                                    cont.continuation.reached, cont.continuation.message};
    stage_residuals = cont.residuals;
  } else {
    if (line && search) line->search_begins();
    outcome.start = find_start(state, workers, std::move(arrays.start), search, files,
                               shuffled ? &*shuffled : nullptr, progress);
    if (outcome.start.search) report.search(state, outcome.start.coefficients, *outcome.start.search);
    if (line) line->solve_begins(state.lsq);
    outcome.solve = solve(state, workers, outcome.start.coefficients, std::move(arrays.solution), files,
                          console, progress);
  }
  report.solve(state, outcome.solve);

  outcome.seconds = clock.elapsed();
  if (figures) {
    figures->code = outcome.solve.code();
    figures->iterations = outcome.solve.iterations();
    figures->residuals = workers.pool.residuals() + stage_residuals;
    figures->seconds = outcome.seconds;
  }
  report.run_time(outcome.seconds);

  if (outcome.accepted()) {
    if (line) line->check_begins();
    outcome.check = check(state, outcome.solve, workers.team);
    report.simulation_begins();
    if (line) line->simulation_begins();
    diagnostics::SimulatedStates states(state, kSimulatedErrorStates);
    PathTee observers(states, line ? &*line : nullptr);
    simulation::PathRecords* records = arrays.records ? &*arrays.records : nullptr;
    outcome.simulation =
        shuffled ? simulate(state, workers, outcome.solve, *shuffled, err, arrays.paths, &observers, records)
                 : simulate(state, workers, outcome.solve, rng, err, arrays.paths, &observers, records);
    if (records) {
      outcome.paths = std::move(arrays.records);
      outcome.simulated_states.assign(states.states().begin(), states.states().end());
    }
    report.simulation(*outcome.simulation);
    check_simulation(state, outcome.solve, *outcome.simulation, states.states(),
                     outcome.start.search.has_value(), *outcome.check, continued, workers.team);
  }

  report.settings(state);
  log.close();
  if (figures && outcome.check) {
    figures->check_message = outcome.check->message;
    figures->euler_grid = outcome.check->equilibrium.grid;
    figures->euler_simulated = outcome.check->simulated;
  }
  int status = !outcome.simulation ? kExitNoSolution : outcome.check->passed ? kExitNormal : kExitCheckFailed;
  // A target the continuation did not reach is no solution, whatever its last stage left.
  const std::optional<results::ContinuationRecord>& cont = outcome.start.continuation;
  if (cont && !cont->reached && status == kExitNormal) status = kExitNoSolution;
  if (figures && cont) {
    for (std::size_t i = 0; i < cont->stages.size(); ++i)
      figures->stage_lines.push_back(stage_text(static_cast<int>(i), cont->stages[i]));
    if (!cont->reached)
      figures->start_failure =
          "--start " + cont->from + ": the settings' model was not reached: " + cont->failure;
  }
  if (output) output->write({state, outcome, today, status});
  return status;
}

}  // namespace torvale::driver
