/*
 * Builds a checked model state from plain settings, solves it, and wraps the coefficients in an
 * object that can be evaluated, simulated and shocked. solve() passes one outcome record through
 * the stages: the global stage and the accuracy search where they apply, then one of several
 * routes to the coefficients, and for an accepted solution the check, the simulation and the
 * verification. The verdict comes last, and the record then moves into the Solution. The
 * evaluating methods are const and work from the stored state and coefficients, simulate() on its
 * own copy of the state. Bad input is reported as InputError.
 */
#include "python/session.hpp"

#include <chrono>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "diagnostics/simulated_states.hpp"
#include "display/console.hpp"
#include "display/progress_window.hpp"
#include "driver/accuracy_solve.hpp"
#include "driver/continued_solve.hpp"
#include "driver/global_fit_solve.hpp"
#include "driver/global_stage.hpp"
#include "driver/pipeline.hpp"
#include "driver/result_document.hpp"
#include "driver/solver_settings.hpp"
#include "driver/startup.hpp"
#include "driver/torvale.hpp"
#include "model/basis.hpp"
#include "model/policy.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "results/result_json.hpp"
#include "results/verdict.hpp"
#include "simulation/path_arithmetic.hpp"
#include "simulation/path_records.hpp"
#include "simulation/sim_paths.hpp"
#include "solvers/observer.hpp"
#include "start/global_start.hpp"
#include "start/rescaling.hpp"
#include "toolbox/clock.hpp"
#include "toolbox/input_error.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::python {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Negative counts, like zero, mean every available core.
int threads_of(int threads) { return threads > 0 ? threads : toolbox::available_cores(); }

// The settings' check as the command line makes it, the line without a
// file's name, which a model given in Python does not have.
void validate(const model::ModelState& ms) {
  // An empty string means the settings passed; otherwise the text is the error message as it
  // stands.
  if (const std::string why = ms.validate(); !why.empty()) throw InputError(why);
}

// Sees each valid path and keeps its evaluation window, in path order.
class Windows final : public simulation::PathObserver {
 public:
  // The window starts after the burn-in and the lags: ta = 100 and lags = 2 give index 101, and
  // nobs = 1000 then covers 101 to 1100.
  explicit Windows(const model::ModelState& ms) : first_(ms.ta + ms.lags - 1), length_(ms.nobs) {}
  void completed(const simulation::SimPaths& p) override {
    // Appends one window, so each path array must hold at least first_ + length_ values.
    const auto keep = [&](const std::vector<double>& from, std::vector<double>& into) {
      into.insert(into.end(), from.begin() + first_, from.begin() + first_ + length_);
    };
    keep(p.csim, c);
    keep(p.ksim, k);
    keep(p.zsim, z);
  }
  // Windows lie end to end with no gap for an abandoned path, so a position here is not a path
  // number; simulate() puts them back in place with the valid flags.
  std::vector<double> c, k, z;

 private:
  int first_, length_;
};

}  // namespace

// The order matters: the settings are copied first, sizes and domain are derived from them, and
// the checks run on the result. Only then are domain bounds applied, so a bad setting is reported
// before a bad kdomain.
model::ModelState model_state(const Settings& s, std::optional<std::pair<double, double>> kdomain) {
  model::ModelState ms;
  ms.lsq = s.lsq;
  ms.mca = s.mca;
  ms.complete = s.complete;
  ms.knodes = s.knodes;
  ms.znodes = s.znodes;
  // As Parameters.txt is read: only the degrees of the chosen basis.
  if (s.complete) {
    // The degrees of the basis not chosen keep ModelState's initial values, whatever the settings
    // say.
    ms.degree = s.degree;
  } else {
    ms.degree1 = s.degree1;
    ms.degree2 = s.degree2;
  }
  ms.nobs = s.nobs;
  ms.nofs = s.nofs;
  ms.ta = s.ta;
  ms.lags = s.lags;
  ms.size = s.size;
  ms.nz = s.nz;
  ms.alpha = s.alpha;
  ms.beta = s.beta;
  ms.eta = s.eta;
  ms.delta = s.delta;
  ms.rho = s.rho;
  ms.sigma = s.sigma;
  ms.derive_sizes();
  ms.derive_domain();
  validate(ms);
  if (kdomain) {
    const auto [lo, hi] = *kdomain;
    // Written as a negated conjunction so that NaN is refused too, every comparison with NaN being
    // false. (0.5, 1.5) passes; (1.0, 1.5) fails because LO must lie strictly below 1.
    if (!(lo > 0.0 && lo < 1.0 && hi > 1.0 && std::isfinite(hi)))
      throw InputError("kdomain: (" + std::to_string(lo) + ", " + std::to_string(hi) +
                       ") is not two multiples LO, HI of the steady state with 0 < LO < 1 < HI");
    ms.kdomain_lo = lo;
    ms.kdomain_hi = hi;
    // The domain was derived above with the default bounds, so it must be derived again from the
    // new ones.
    ms.derive_domain();
    // Finite multiples can still give an unusable domain, for example a huge HI that overflows
    // once it is scaled by the steady state, so the derived bounds are tested as well.
    if (!(ms.kmin > 0.0 && std::isfinite(ms.kmax) && std::isfinite(ms.chebbox[1]) &&
          std::isfinite(ms.chebbox[3])))
      throw InputError("kdomain: capital from " + std::to_string(ms.kmin) + " to " + std::to_string(ms.kmax) +
                       " is no finite, positive domain; take bounds nearer 1");
  }
  return ms;
}

Solution::Solution(model::ModelState ms, std::vector<double> coefficients, bool fast)
    : ms_(std::move(ms)), coefficients_(std::move(coefficients)), fast_(fast) {
  // Reads the members, since the parameters have been moved from. Every Solution therefore holds
  // exactly ncoef coefficients, which the methods rely on when they pass a bare pointer to them.
  if (static_cast<std::int64_t>(coefficients_.size()) != ms_.ncoef)
    throw InputError("the basis has " + std::to_string(ms_.ncoef) + " coefficients, but " +
                     std::to_string(coefficients_.size()) + " were given");
}

std::string Solution::json_text() const {
  if (!outcome_) return "{}";
  // The exit status goes into the document beside the records, so solve() sets both before it
  // hands the solution out.
  return results::to_json(driver::result_document(ms_, *outcome_, exit_)).dump(2) + "\n";
}

results::StoredSolution Solution::stored() const {
  results::StoredSolution s;
  s.basis = model::basis_of(ms_);
  s.coefficients = coefficients_;
  start::scaled_box(ms_, s.scaled_box);
  s.sigma = ms_.sigma;
  // The domain is kept as multiples of the steady state, the form in which solve() can take it
  // over for a new start.
  s.kdomain[0] = ms_.kdomain_lo;
  s.kdomain[1] = ms_.kdomain_hi;
  return s;
}

Solution::Choice Solution::at(double z, double k) const {
  bool errflag = false;
  const double psi = model::GETPSI(ms_, coefficients_.data(), z, k, errflag);
  // One period of the simulation's own policy step: kk[0] is today's capital and kk[1] receives
  // tomorrow's. A count below 1 means that the step failed; the other three figures are then NaN
  // and psi is returned as GETPSI gave it.
  const simulation::PolicyPath policy(ms_, coefficients_.data());
  double kk[2] = {k, kNaN}, c = kNaN, mu = kNaN, ez = kNaN;
  if (policy.follow(1, &z, kk, &c, &mu, &ez) < 1) return {psi, kNaN, kNaN, kNaN};
  return {psi, c, kk[1], mu};
}

Solution::GridErrors Solution::euler_errors(int grid_z, int grid_k, int threads) const {
  // The product is taken in 64 bits, because 100000 x 100000 would overflow an int before the
  // comparison. The limit is on the number of states: 10000 x 10000 is just allowed.
  if (grid_z < 2 || grid_k < 2 || static_cast<long long>(grid_z) * grid_k > 100000000LL)
    throw InputError("grid: " + std::to_string(grid_z) + " x " + std::to_string(grid_k) +
                     " states; take 2 to 10000 points in each variable");
  const toolbox::Team team(threads_of(threads));
  diagnostics::EulerErrorTeam ev(ms_, coefficients_.data(), team);
  GridErrors out;
  const diagnostics::Grid grid{grid_z, grid_k};
  for (int i = 0; i < grid_z; ++i) out.z.push_back(diagnostics::grid_point(ms_.zmin, ms_.zmax, i, grid_z));
  for (int j = 0; j < grid_k; ++j) out.k.push_back(diagnostics::grid_point(ms_.kmin, ms_.kmax, j, grid_k));
  out.errors = ev.grid(grid);
  // The figures are added up here in grid order, after the team has finished, so the order of
  // summation does not depend on the number of threads.
  diagnostics::EulerErrorTally tally;
  for (const diagnostics::EulerError& e : out.errors) tally.add(e);
  out.stats = tally.stats();
  return out;
}

Solution::Simulation Solution::simulate(int paths, int periods, int burn_in, int lags, std::int32_t seed,
                                        int threads) const {
  // A copy, since the run lengths asked for replace the model's own. The sizes are derived anew
  // and checked again, while the domain stays the one the policy was solved on.
  model::ModelState ms = ms_;
  ms.nofs = paths;
  ms.nobs = periods;
  ms.ta = burn_in;
  ms.lags = lags;
  ms.derive_sizes();
  validate(ms);
  const driver::Workers workers(ms, threads_of(threads), fast_);
  // driver::simulate() takes a solve's outcome, so the coefficients are wrapped in one with an
  // empty solver summary.
  const results::SolveOutcome solved{solvers::NewtonSummary{}, coefficients_};
  // A new stream for each call, so a repeated call with the same seed starts from the same draws.
  numlib::RandomStream rng(seed);
  numlib::ErrorState err;
  simulation::SimPaths arrays(ms);
  simulation::PathRecords records(ms, 0);
  Windows windows(ms);
  Simulation out;
  out.summary = driver::simulate(ms, workers, solved, rng, err, arrays, &windows, &records);
  out.paths = paths;
  out.periods = periods;
  out.valid = records.valid;
  out.dm = records.dm;
  const std::size_t n = static_cast<std::size_t>(periods);
  const std::size_t cells = static_cast<std::size_t>(paths) * n;
  // Filled with NaN first; the loop below overwrites only the rows of valid paths.
  out.c.assign(cells, kNaN);
  out.k.assign(cells, kNaN);
  out.z.assign(cells, kNaN);
  // next is the read position in the gapless windows and advances only for valid paths. With 3
  // periods and valid flags 1, 0, 1, path 0 copies 0 to 2, path 1 stays NaN, and path 2 reads from
  // 3 but writes from 6.
  std::size_t next = 0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(paths); ++p) {
    if (!records.valid[p]) continue;
    std::copy_n(windows.c.begin() + static_cast<std::ptrdiff_t>(next), n,
                out.c.begin() + static_cast<std::ptrdiff_t>(p * n));
    std::copy_n(windows.k.begin() + static_cast<std::ptrdiff_t>(next), n,
                out.k.begin() + static_cast<std::ptrdiff_t>(p * n));
    std::copy_n(windows.z.begin() + static_cast<std::ptrdiff_t>(next), n,
                out.z.begin() + static_cast<std::ptrdiff_t>(p * n));
    next += n;
  }
  return out;
}

irf::ImpulseResponses Solution::impulse_responses(const irf::IrfOptions& opt, std::int32_t seed,
                                                  int threads) const {
  // An empty string means that the options are in order.
  const std::string why = irf::check(opt);
  if (!why.empty()) throw InputError(why);
  numlib::RandomStream rng(seed);
  return irf::impulse_responses(ms_, coefficients_.data(), opt, rng, toolbox::Team(threads_of(threads)));
}

Solution solve(const Settings& settings, const SolveOptions& options) {
  using Start = SolveOptions::Start;
  // As --start FILE: without a domain given, the stored solution's own.
  std::optional<std::pair<double, double>> kdomain = options.kdomain;
  // The stored domain is taken over only when verification is off and neither bounds nor the
  // automatic domain were asked for; otherwise the model starts on the given or the default
  // domain.
  if (options.start == Start::solution && options.from && !kdomain && !options.kdomain_auto &&
      !options.verify)
    kdomain = std::make_pair(options.from->kdomain[0], options.from->kdomain[1]);
  model::ModelState ms = model_state(settings, kdomain);
  // The count can be checked only now, since ncoef comes with the model state.
  if (options.start == Start::coefficients &&
      static_cast<std::int64_t>(options.coefficients.size()) != ms.ncoef)
    throw InputError("start: " + std::to_string(options.coefficients.size()) +
                     " coefficients, but the basis has " + std::to_string(ms.ncoef));
  if (options.start == Start::solution && !options.from) throw InputError("start: no solution to start from");
  // The negated form also refuses NaN, as do the bounds on accuracy below.
  if (!(options.verify_tolerance > 0.0 && options.verify_tolerance < 1.0))
    throw InputError("verify_tolerance: " + std::to_string(options.verify_tolerance) +
                     " is not a relative difference inside (0, 1)");
  toolbox::RunClock clock;
  clock.start();
  driver::define_model(ms);
  if (options.accuracy && options.start != Start::global)
    throw InputError("accuracy starts from the global solution: give it with start=\"global\"");
  if (options.accuracy && !(*options.accuracy > 0.0 && *options.accuracy < 1.0))
    throw InputError("accuracy: " + std::to_string(*options.accuracy) +
                     " is not a largest Euler-equation error inside (0, 1)");
  const bool start_global = options.start == Start::global;
  // True for a global start as well, which lets one without a usable fit fall back to the
  // continuation below.
  const bool continued = options.start != Start::coefficients;
  const toolbox::Team team(threads_of(options.threads));
  results::RunOutcome outcome;

  // The global solution first where it gives the start or the domain, as in a run.
  std::vector<std::string>
      notes;  // the command line's lines for standard error; the document has their facts
  std::optional<driver::GlobalStage> global = driver::global_first(
      ms,
      {.start = start_global,
       .continued = continued && !start_global && options.verify,
       .continued_from = options.start == Start::solution ? "--start FILE" : "--start perturbation",
       .kdomain_auto = options.kdomain_auto,
       .kdomain_given = options.kdomain.has_value(),
       .ar1_too = options.verify},
      team, outcome, notes);
  // The minimiser's settings as a run without QNP.txt takes them, or with its qn_gradtol.
  solvers::QnOptions qn;
  // Later lines win: the tolerance for continued solves first, then an explicit gradtol over it.
  // resolve_defaults() comes last so that it sees the final choice.
  if (continued) qn.qn_gradtol = driver::kContinuedQnGradtol;
  if (options.gradtol) qn.qn_gradtol = *options.gradtol;
  qn = solvers::resolve_defaults(qn);

  // accuracy: the basis searched for as the command line's --accuracy does.
  std::optional<driver::AccuracySolve> searched;
  // Without a solved global solution there is nothing to search from; searched then stays empty
  // and the solve goes on by continuation.
  if (options.accuracy && global && global->solved()) {
    display::Console quiet_console(false, false);
    searched = driver::accuracy_stage(ms, *options.accuracy, qn, *global, quiet_console, team, options.fast,
                                      outcome);
  }
  const model::ModelState& state = ms;
  // Built only after global_first() and accuracy_stage() have been handed ms, so the workers see
  // the state those stages leave.
  driver::Workers workers(state, team, options.fast);
  solvers::NoObserver quiet;

  // Stays empty unless a global start was asked for, its solution was found and no basis search
  // ran. The choice of route below tests just this emptiness.
  std::vector<double> global_fit;
  if (start_global && global && global->solved() && !searched)
    global_fit = start::global_start(state, *global->judge.solution);
  const auto solve_from = [&](std::vector<double> start) {
    // The start is recorded in the outcome first and the solver reads it from there, so the record
    // shows the very vector used.
    outcome.start.coefficients = std::move(start);
    outcome.solve = results::SolveOutcome{solvers::NewtonSummary{},
                                          std::vector<double>(static_cast<std::size_t>(state.ncoef), 0.0)};
    driver::solve_into(state, workers, outcome.start.coefficients, qn, quiet, outcome.solve);
  };
  if (searched) {
    outcome.start.global_fit = true;
    // A search that chose no basis (chosen below 0) leaves ncoef zeros, so the Solution built at
    // the end still gets a vector of the length its constructor demands.
    outcome.solve =
        searched->search.chosen >= 0
            ? std::move(searched->solve)
            : results::SolveOutcome{solvers::NewtonSummary{},
                                    std::vector<double>(static_cast<std::size_t>(state.ncoef), 0.0)};
  } else if (!global_fit.empty()) {
    driver::solve_from_global_fit(state, workers, std::move(global_fit),
                                  std::vector<double>(static_cast<std::size_t>(state.ncoef), 0.0), qn, quiet,
                                  outcome);
  } else if (continued) {
    display::Console console(false, false);
    display::INITIALSETTINGS(console);
    display::MAKESMALLWINDOW(console, 10, "Program Progress", 2);
    const std::optional<results::StoredSolution> from =
        options.start == Start::solution ? options.from : std::nullopt;
    // from is empty for a perturbation start and for a global start that fell through to here; the
    // continuation then does not begin from a stored solution.
    driver::ContinuedSolve cont =
        driver::solve_by_continuation(state, qn, from, console, workers.team, options.fast, nullptr);
    outcome.solve = std::move(cont.solve);
    // Filled by position. The source and the flag after it both follow from whether a stored
    // solution was used, and the last field marks a global start that ended up here.
    outcome.start.continuation = results::ContinuationRecord{from ? "solution" : driver::kPerturbation,
                                                             !from.has_value(),
                                                             std::move(cont.continuation.stages),
                                                             cont.continuation.reached,
                                                             cont.continuation.message,
                                                             start_global};
    // As on the command line: a stored solution that leads nowhere, the global solution at hand.
    if (from && !outcome.accepted() && global && global->solved()) {
      std::vector<double> fit = start::global_start(state, *global->judge.solution);
      if (!fit.empty()) {
        // The failed continuation's record is dropped, since the coefficients now come from the
        // global fit. Without a fit, both the failed solve and its record stand.
        outcome.start.continuation.reset();
        driver::solve_from_global_fit(state, workers, std::move(fit),
                                      std::vector<double>(static_cast<std::size_t>(state.ncoef), 0.0), qn,
                                      quiet, outcome);
      }
    }
  } else {
    solve_from(options.coefficients);
  }
  // Taken before the check, the simulation and the verification, so the time covers the stages up
  // to the solve only.
  outcome.seconds = clock.elapsed();

  if (outcome.accepted()) {
    // The check must come first: check_simulation() below writes into this record and reads the
    // simulation's. A solution that was not accepted skips the whole block and has neither.
    outcome.check = driver::check(state, outcome.solve, workers.team);
    diagnostics::SimulatedStates states(state, driver::kSimulatedErrorStates);
    numlib::RandomStream rng(options.seed);
    numlib::ErrorState err;
    simulation::SimPaths paths(state);
    // states collects, during the simulation, the states at which the next step evaluates the
    // errors and which the verification uses again.
    outcome.simulation = driver::simulate(state, workers, outcome.solve, rng, err, paths, &states);
    driver::check_simulation(state, outcome.solve, *outcome.simulation, states.states(),
                             continued ? diagnostics::Origin::continued : diagnostics::Origin::coefficients,
                             *outcome.check, workers.team);
    if (options.verify)
      driver::verify_stage(state, global, states.states(), options.verify_tolerance, false, workers.team,
                           outcome, notes);
  }

  // The verdict is recorded while outcome is still whole. The coefficients are then copied into
  // the Solution before the record is moved into it; moving first would leave nothing to copy.
  const int status = results::record_verdict(outcome).status;
  Solution s(state, outcome.solve.solution, options.fast);
  s.outcome_ = std::move(outcome);
  s.exit_ = status;
  return s;
}

}  // namespace torvale::python
