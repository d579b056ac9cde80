#pragma once
// Stochastic simulation of the solved model: bound counts, second moments and
// the DM accuracy test of every completed path.
#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "simulation/path_arithmetic.hpp"
#include "simulation/path_observer.hpp"
#include "simulation/path_records.hpp"
#include "simulation/sim_paths.hpp"
#include "simulation/summary.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::simulation {

// Runs ms.nofs paths of length T = nobs + ta + lags + 1 under the policy
// `par` (ms.ncoef coefficients in the layout of the basis ms.complete picks).
// Each path draws T numbers from rng: T normals for the AR(1) shock, or T
// uniforms for the Markov chain (ms.mca, with ms.zgrid and ms.ptrans filled).
// `paths` is sized to T and holds the last path afterwards.
//
// The summary counts paths: those in each DM tail, the valid ones, and those
// that leave the domain below or above in z and in k; its standard
// deviations of consumption, capital and the shock over the evaluation window
// are averaged over the valid paths, and NaN when no path is valid.
//
// A path whose policy value is NaN is abandoned (its shock counts stay). A
// path whose DM matrix is singular is valid, with a NaN statistic, and lies
// in neither tail. Settings under which no path fits the arrays (ta < 1,
// lags < 0, nobs < 1; under mca nz < 2 or a grid smaller than nz) run no path
// and draw no number: the counts stay 0 and the deviations are NaN.
//
// observer, when given, sees every valid path as it is completed; records,
// when given (sized for ms), receives each path's DM statistic and the
// windows of its first paths. Neither changes anything else.
SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, PathObserver* observer = nullptr,
                           PathRecords* records = nullptr);
// The same drawing from the shuffled generator (a run whose start the genetic search found).
SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::ShuffledStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, PathObserver* observer = nullptr,
                           PathRecords* records = nullptr);

// Tail probabilities of the DM test: a path lies in the lower tail below the
// chi-square quantile of the first and in the upper tail above that of the second.
inline constexpr double kDmTails[2] = {0.025, 0.975};

// The same with the paths spread over a team, giving the same summary, the
// same random stream afterwards and the same messages in the same order.
// Each path takes the stretch of the stream it would take on one thread: on
// the minimal standard stream the path's thread skips ahead to it and draws
// it; the shuffled one is drawn in the stream's order for a few paths per
// thread before they are simulated. Each thread has its own arrays and its
// own copy of err's actions, and what the library prints during a path
// reaches err's stream in path order (an exception, in the path where one
// thread would have met it). `paths` holds the last path as far as it went;
// what lies beyond, when it was abandoned, is of an earlier path. The
// observer sees copies of the valid paths, in path order; the records are
// filled by the paths' threads, each at its own path's index. `arithmetic`,
// when given, follows the policy along each path and forms its DM errors in
// place of the model's own (PolicyPath on par); the random numbers and the
// shocks they make are the same.
SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::RandomStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, const toolbox::Team& team,
                           PathObserver* observer = nullptr, PathRecords* records = nullptr,
                           const PathArithmetic* arithmetic = nullptr);
SimulationSummary SIMULATE(const model::ModelState& ms, const double* par, numlib::ShuffledStream& rng,
                           numlib::ErrorState& err, SimPaths& paths, const toolbox::Team& team,
                           PathObserver* observer = nullptr, PathRecords* records = nullptr,
                           const PathArithmetic* arithmetic = nullptr);

// How many paths an arithmetic that takes side_by_side at once (1, or its
// side_by_side()) is given at once: no more than fit paths of 2^16 periods
// besides the first.
int paths_side_by_side(const model::ModelState& ms, int side_by_side);

// How many paths SIMULATE on `threads` threads draws the random numbers of
// at once: one on one thread for an arithmetic that takes one path at a
// time; otherwise a few per thread, at least those followed side by side, no
// more than nofs and no more than fit 2^24 numbers (one at a time for longer
// paths, which then run on one thread).
int paths_drawn_together(const model::ModelState& ms, int threads, int side_by_side = 1);

}  // namespace torvale::simulation
