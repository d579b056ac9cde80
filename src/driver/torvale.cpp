#include "driver/torvale.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "diagnostics/simulated_states.hpp"
#include "display/console_progress.hpp"
#include "display/observer_tee.hpp"
#include "display/progress_window.hpp"
#include "display/run_progress.hpp"
#include "display/solver_progress.hpp"
#include "driver/accuracy_solve.hpp"
#include "driver/continued_solve.hpp"
#include "driver/global_fit_solve.hpp"
#include "driver/global_stage.hpp"
#include "driver/pipeline.hpp"
#include "driver/run_report.hpp"
#include "driver/solver_settings.hpp"
#include "driver/work_budget.hpp"
#include "irf/impulse_response.hpp"
#include "results/stored_solution.hpp"
#include "results/verdict.hpp"
#include "start/continuation.hpp"
#include "start/global_start.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/printf_text.hpp"
#include "toolbox/runlog.hpp"

namespace torvale::driver {

namespace {

constexpr int kWindow = 10;  // channel of the progress window
constexpr const char* kLogFile = "LogFile.txt";

// Bounds that are fine as multiples can still overflow (or vanish) as
// capital: HI = 1e308 times the steady state is no number.
void check_kdomain(const model::ModelState& ms) {
  if (ms.kmin > 0.0 && std::isfinite(ms.kmax) && std::isfinite(ms.chebbox[1]) && std::isfinite(ms.chebbox[3]))
    return;
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "--kdomain %g,%g: capital from %g to %g (the steady state %g times LO and HI) ",
                ms.kdomain_lo, ms.kdomain_hi, ms.kmin, ms.kmax, ms.kstar);
  throw InputError(std::string(buf) + "is no finite, positive domain; take bounds nearer 1");
}

}  // namespace

int TORVALE(display::Console& console, numlib::RandomStream& rng, numlib::ErrorState& err, RunStats* figures,
            results::RunOutput* output, const RunOptions& options) {
  const RunFiles files;
  // The impulse responses draw from a stream of their own, started as the
  // run's, so that the run's own draws stay as they are.
  numlib::RandomStream irf_rng = rng;
  model::ModelState ms = load_settings(files, console);
  std::optional<irf::IrfOptions> irf_options = options.irf;
  if (irf_options) {
    irf_options->burn_in = ms.ta;
    const std::string why = irf::check(*irf_options);
    if (!why.empty()) throw InputError("--irf with ta=" + std::to_string(ms.ta) + ": " + why);
  }
  const bool auto_kdomain = options.kdomain && options.kdomain->automatic;
  if (options.kdomain && !auto_kdomain) {
    ms.kdomain_lo = options.kdomain->lo;
    ms.kdomain_hi = options.kdomain->hi;
    ms.derive_domain();
    check_kdomain(ms);
  }
  // --start overrides initialize: no search, and GSP1.txt is not read. A
  // stored solution that cannot serve stops the run before anything is written.
  // --accuracy starts from the global solution, as --start global does.
  const bool continued = options.start.has_value() || options.accuracy.has_value();
  const bool start_global = continued && (options.accuracy || *options.start == kGlobal);
  std::optional<results::StoredSolution> stored;
  if (continued && !start_global && *options.start != kPerturbation)
    stored = results::read_stored_solution(*options.start);
  // The stored policy is known on its own domain: without --kdomain, and
  // without the verification's global solution to choose one, the run goes
  // on there (the same as the default's for a solution stored on it).
  if (stored && !options.kdomain && !options.verify) {
    ms.kdomain_lo = stored->kdomain[0];
    ms.kdomain_hi = stored->kdomain[1];
    ms.derive_domain();
    check_kdomain(ms);
  }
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
  display::INITIALSETTINGS(console);
  display::MAKESMALLWINDOW(console, kWindow, "Program Progress", 2);
  toolbox::RunClock clock;
  clock.start();

  toolbox::RunLog log;
  log.open(kLogFile);
  RunReport report(console, log, kWindow);
  const std::string today = toolbox::MYDATE();
  report.date(today);

  define_model(ms);
  results::RunOutcome outcome;
  // The global solution, before anything else when it gives the start or
  // the domain; otherwise after the simulation, for the verdict.
  toolbox::Team team(options.threads);
  std::vector<std::string> notes;
  std::optional<GlobalStage> global =
      global_first(ms,
                   {.start = start_global,
                    .continued = continued && !start_global && options.verify,
                    .continued_from = stored ? "--start FILE" : "--start perturbation",
                    .kdomain_auto = auto_kdomain,
                    .kdomain_given = options.kdomain.has_value() && !auto_kdomain,
                    .ar1_too = options.verify},
                   team, outcome, notes);
  // --accuracy: the basis searched for, the run then goes on with the one chosen.
  std::optional<AccuracySolve> accuracy_solve;
  if (options.accuracy && global && global->solved()) {
    const solvers::QnOptions qn = ms.lsq ? continued_qn_options(files.qnp, console) : solvers::QnOptions{};
    accuracy_solve = accuracy_stage(ms, *options.accuracy, qn, *global, console, team, options.fast, outcome);
    if (accuracy_solve->search.chosen >= 0) arrays = RunArrays(ms, path_windows);
  }
  const model::ModelState& state = ms;  // read-only from here on

  Workers workers(state, team, options.fast);
  display::ConsoleProgress sink(console, &log);
  display::SolverProgress window(sink);
  // The progress line, when the console has one, sees what the window sees.
  std::optional<display::RunProgress> line;
  if (console.status_line()) line.emplace(*console.status_line(), search ? search->ngen : 0, state.nofs);
  display::IterationTee progress(window, line ? &*line : nullptr);

  long long stage_residuals = 0;
  // The search draws from the shuffled generator, started where the run's
  // stream stands, and the simulation after it goes on drawing from it.
  std::optional<numlib::ShuffledStream> shuffled;
  if (search) shuffled.emplace(rng);
  const bool from_global = start_global && global && global->solved() && !accuracy_solve;
  std::vector<double> global_fit;
  if (from_global) global_fit = start::global_start(state, *global->judge.solution);
  if (accuracy_solve && accuracy_solve->search.chosen >= 0) {
    // The basis chosen, as its solve went: its solver's lines are the log's.
    for (const std::string& text : accuracy_solve->log_lines) log.write_line(text);
    outcome.solve = std::move(accuracy_solve->solve);
    outcome.start.global_fit = true;
    stage_residuals = accuracy_solve->residuals;
  } else if (accuracy_solve) {
    // No basis could be solved: the last try of the settings' basis stands as unsolved.
    outcome.solve = results::SolveOutcome{solvers::NewtonSummary{}, std::move(arrays.solution)};
    outcome.start.global_fit = true;
    stage_residuals = accuracy_solve->residuals;
  } else if (from_global && !global_fit.empty()) {
    const solvers::QnOptions qn = state.lsq ? continued_qn_options(files.qnp, console) : solvers::QnOptions{};
    if (line) line->solve_begins(state.lsq);
    const std::string why = solve_from_global_fit(state, workers, std::move(global_fit),
                                                  std::move(arrays.solution), qn, progress, outcome);
    if (!why.empty()) notes.push_back(why);
  } else if (continued) {
    if (start_global && global && global->solved())
      notes.push_back(
          "--start global: the basis could not be fitted to the global solution; "
          "starting from the perturbation instead");
    const solvers::QnOptions qn = state.lsq ? continued_qn_options(files.qnp, console) : solvers::QnOptions{};
    if (line) line->solve_begins(state.lsq);
    ContinuedSolve cont = solve_by_continuation(state, qn, stored, console, workers.team, options.fast,
                                                line ? &*line : nullptr);
    for (const std::string& text : cont.log_lines) log.write_line(text);
    outcome.solve = std::move(cont.solve);
    outcome.start.continuation =
        results::ContinuationRecord{start_global ? std::string(kPerturbation) : *options.start,
                                    !stored.has_value(),
                                    std::move(cont.continuation.stages),
                                    cont.continuation.reached,
                                    cont.continuation.message,
                                    start_global};
    stage_residuals = cont.residuals;
    // A stored solution that leads to no solution where the verification's
    // global solution is at hand: the run goes on from that instead.
    if (stored && !outcome.accepted() && global && global->solved()) {
      std::vector<double> fit = start::global_start(state, *global->judge.solution);
      if (!fit.empty()) {
        notes.push_back("--start FILE: the stored solution led to no solution (" +
                        outcome.start.continuation->failure + "); starting from the global solution instead");
        outcome.start.continuation.reset();
        const std::string why = solve_from_global_fit(
            state, workers, std::move(fit), std::vector<double>(static_cast<std::size_t>(state.ncoef), 0.0),
            qn, progress, outcome);
        if (!why.empty()) notes.push_back(why);
      }
    }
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
  if (figures) figures->residuals = workers.pool.residuals() + stage_residuals;
  report.run_time(outcome.seconds);

  if (outcome.accepted()) {
    if (line) line->check_begins();
    outcome.check = check(state, outcome.solve, workers.team);
    report.simulation_begins();
    if (line) line->simulation_begins();
    diagnostics::SimulatedStates states(state, kSimulatedErrorStates);
    display::PathTee observers(states, line ? &*line : nullptr);
    simulation::PathRecords* records = arrays.records ? &*arrays.records : nullptr;
    outcome.simulation =
        shuffled ? simulate(state, workers, outcome.solve, *shuffled, err, arrays.paths, &observers, records)
                 : simulate(state, workers, outcome.solve, rng, err, arrays.paths, &observers, records);
    if (records) {
      outcome.paths = std::move(arrays.records);
      outcome.simulated_states.assign(states.states().begin(), states.states().end());
    }
    report.simulation(*outcome.simulation);
    const diagnostics::Origin origin = continued              ? diagnostics::Origin::continued
                                       : outcome.start.search ? diagnostics::Origin::search
                                                              : diagnostics::Origin::coefficients;
    check_simulation(state, outcome.solve, *outcome.simulation, states.states(), origin, *outcome.check,
                     workers.team);
    if (options.verify)
      verify_stage(state, global, states.states(), options.verify_tolerance, outcome.paths.has_value(),
                   workers.team, outcome, notes);
  }
  if (figures) figures->notes = std::move(notes);

  // After everything the log reports: the responses write nothing to it.
  outcome.irf_asked = irf_options.has_value();
  if (irf_options && outcome.simulation)
    outcome.irf =
        irf::impulse_responses(state, outcome.solve.solution.data(), *irf_options, irf_rng, workers.team);

  report.settings(state, outcome.accuracy.has_value());
  log.close();
  const int status = results::record_verdict(outcome).status;
  if (output) output->write({state, outcome, today, status});
  return status;
}

}  // namespace torvale::driver
