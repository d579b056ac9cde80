#pragma once
// The stages of a run, each with its inputs and outputs: the settings, the
// model they define, the starting coefficients, the solve, the check of the
// solution, and the simulation. TORVALE runs them in this order and reports
// each outcome as it comes.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "memory/need.hpp"
#include "model/eval_pool.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "results/run_outcome.hpp"
#include "simulation/path_observer.hpp"
#include "simulation/sim_paths.hpp"
#include "solvers/mnr.hpp"
#include "solvers/observer.hpp"
#include "solvers/qn.hpp"
#include "solvers/search1.hpp"
#include "toolbox/parallel.hpp"
#include "toolbox/settings.hpp"

namespace torvale::driver {

// The files a run reads, in its working directory.
struct RunFiles {
  std::string parameters = "Parameters.txt";
  std::string parini = "ParIni.txt";
  std::string qnp = "QNP.txt";
  std::string gsp1 = "GSP1.txt";
};

// The large arrays of a run, allocated before the log, right after the
// settings and the check of the memory the whole run needs.
struct RunArrays {
  // path_windows > 0: path records too, with the windows of that many paths.
  explicit RunArrays(const model::ModelState& ms, int path_windows = 0);
  std::vector<double> start;     // starting coefficients, ncoef
  std::vector<double> solution;  // the solver's iterate, ncoef
  simulation::SimPaths paths;
  std::optional<simulation::PathRecords> records;  // only when an output asks for them
};

// The settings of Parameters.txt with the sizes and the domain they imply,
// checked: settings that cannot work, mean nothing or cannot sensibly finish
// stop the run here, before the log.
model::ModelState load_settings(const RunFiles& files, toolbox::MessageBox& box);

// GSP1.txt when the start comes from the genetic search, read before the
// log like Parameters.txt: its population is part of the run's memory.
std::optional<solvers::GaOptions> search_settings(const model::ModelState& ms, const RunFiles& files,
                                                  toolbox::MessageBox& box);

// Stops the run (InputError naming Parameters.txt) when the memory it needs
// at its peak is more than the process may take: its limits (ulimit -v,
// ulimit -d, its control group's) or the memory available on the machine.
void check_memory(const model::ModelState& ms, const memory::RunShape& shape, const RunFiles& files);

// The Markov chain of the shock when the settings ask for it.
void define_model(model::ModelState& ms);

// The threads of the stages below and an evaluation state for each: the
// search's generations, the solvers' systems, integrals and Jacobians and the
// simulated paths spread their work over them, with results that do not
// depend on their number. Created once per run, after the model is defined.
// With `fast`, the search and the solvers evaluate the residuals by the fast
// kernel and Newton-Raphson takes the analytic Jacobian; throws InputError
// when the kernel cannot take the basis.
struct Workers {
  Workers(const model::ModelState& ms, int threads, bool fast = false);
  // On a team the caller keeps and that outlives them (the run's, for the
  // stages of a continuation).
  Workers(const model::ModelState& ms, const toolbox::Team& shared, bool fast = false);

 private:
  std::optional<toolbox::Team> own_team_;

 public:
  const toolbox::Team& team;
  model::EvalPool pool;
  bool fast;
  model::ResidualFn resid;  // what the systems call
};

// ParIni.txt, or the genetic search (with the settings `search`) on the
// fitness of the settings' path, drawing from rng (which a search needs).
// `coefficients` is the storage for the result.
results::StartOutcome find_start(const model::ModelState& ms, Workers& workers,
                                 std::vector<double> coefficients,
                                 const std::optional<solvers::GaOptions>& search, const RunFiles& files,
                                 numlib::ShuffledStream* rng, solvers::IterationObserver& observer);

// Newton-Raphson on the collocation system, or the quasi-Newton minimiser on
// the least-squares objective (QNP.txt for its settings). `solution` is the
// storage for the last iterate.
results::SolveOutcome solve(const model::ModelState& ms, Workers& workers, const std::vector<double>& start,
                            std::vector<double> solution, const RunFiles& files, toolbox::MessageBox& box,
                            solvers::IterationObserver& observer);

// The scale of the model's residuals: marginal utility at the steady state.
double marginal_utility_scale(const model::ModelState& ms);

// How a least-squares run minimises: the quasi-Newton minimiser, or
// Levenberg-Marquardt on the residuals at the integral's nodes with their
// analytic Jacobian (runs started with --start; where the fast kernel cannot
// take the basis, the quasi-Newton minimiser all the same).
enum class LeastSquaresMethod { quasi_newton, gauss_newton };
// Whether solve_into minimises ms by Levenberg-Marquardt when asked to.
bool gauss_newton_takes(const model::ModelState& ms);

// The same with the quasi-Newton settings given (and Newton-Raphson's),
// into `out`, whose solution (allocated by the caller) holds the iterate as
// the solver leaves it. Where the model's scale is far below one, a solve
// that the absolute tests stopped goes on from there on the residuals
// divided by the scale, and `out` reports that second solve.
void solve_into(const model::ModelState& ms, Workers& workers, const std::vector<double>& start,
                const solvers::QnOptions& qn, solvers::IterationObserver& observer,
                results::SolveOutcome& out, const solvers::NewtonOptions& newton = {},
                LeastSquaresMethod method = LeastSquaresMethod::quasi_newton);

// At most this many simulated states enter the Euler errors at the simulated
// states: every n-th after the burn-in, counted across the valid paths.
inline constexpr long long kSimulatedErrorStates = 10000;

// The equilibrium check of a solution the solver accepted (diagnostics'
// check_equilibrium on a 100 x 100 grid, spread over `team`);
// its failures go into the outcome.
results::CheckOutcome check(const model::ModelState& ms, const results::SolveOutcome& solved,
                            const toolbox::Team& team = toolbox::Team(1));

// How many paths the simulation's arithmetic (the fast kernel's or the
// model's) follows side by side: for the memory estimate.
int paths_side_by_side(bool fast);

// The simulation of the solved model on the workers' team; observer, when
// given, sees each valid path, and records receives each path's DM statistic
// and the first paths' windows.
simulation::SimulationSummary simulate(const model::ModelState& ms, const Workers& workers,
                                       const results::SolveOutcome& solved, numlib::RandomStream& rng,
                                       numlib::ErrorState& err, simulation::SimPaths& paths,
                                       simulation::PathObserver* observer = nullptr,
                                       simulation::PathRecords* records = nullptr);
// The same drawing from the shuffled generator, after a genetic search.
simulation::SimulationSummary simulate(const model::ModelState& ms, const Workers& workers,
                                       const results::SolveOutcome& solved, numlib::ShuffledStream& rng,
                                       numlib::ErrorState& err, simulation::SimPaths& paths,
                                       simulation::PathObserver* observer = nullptr,
                                       simulation::PathRecords* records = nullptr);

// After the simulation: the Euler errors at the simulated states (spread
// over `team`, with the same figures on any number of threads), and the
// paths it lost (any abandoned path, or no valid one, fails the run); a
// continued run also fails when those errors are typically large enough to
// leave consumption in doubt at the percent level (CheckOptions). What failed
// goes into the check's reasons, and where the solution came from into what
// its line advises (a run from the search is told of other seeds, one through
// the continuation or the global solution of other bases and domains).
void check_simulation(const model::ModelState& ms, const results::SolveOutcome& solved,
                      const simulation::SimulationSummary& sim, std::span<const diagnostics::State> states,
                      diagnostics::Origin origin, results::CheckOutcome& check,
                      const toolbox::Team& team = toolbox::Team(1));

}  // namespace torvale::driver
