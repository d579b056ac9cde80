#pragma once
// Generalised impulse responses of a solved policy. States are drawn from the
// ergodic set: each path starts at the steady state (z = 0, k = k*) and runs
// `burn_in` periods under its own shocks. From there each path is followed
// twice for `periods` periods with the same future innovations, once with an
// extra innovation of `shock` standard deviations of the innovation in the
// first period (the impact period, t = 0), for a positive and a negative
// shock of the same size. The responses are means over the paths: of
// 100 (ln x_shocked - ln x_base) for consumption, capital (at the start of
// each period, so 0 at impact) and output, and for gross investment the mean
// difference over the mean base investment, times 100 (investment is zero
// wherever the constraint binds, so it has no logarithm). The share of
// paths whose constraint binds (gross investment zero) is kept per period
// for the base and both shocked paths.
//
// The shock follows the AR(1) law z' = rho z + sigma eps also in a run with
// Tauchen's chain: the policy is a function of any z, and the chain is the
// solver's approximation of that law. Paths are spread over a team; each
// path takes its own stretch of the stream and each block of paths sums
// into its own slot, the blocks added in order, so that the responses are
// the same bits on any number of threads.
#include <cstdint>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "numlib/random.hpp"
#include "toolbox/parallel.hpp"

namespace torvale::irf {

struct IrfOptions {
  double shock = 1.0;  // size of the extra innovation, in standard deviations of the innovation
  int periods = 40;    // periods of each response, the impact period first
  int paths = 1000;    // states drawn from the ergodic set
  int burn_in = 100;   // periods from the steady state to each drawn state
};

// The bounds of the options: a run of them fits in memory and time.
inline constexpr double kMostShock = 10.0;
inline constexpr int kMostPeriods = 10000;
inline constexpr int kMostPaths = 1000000;
inline constexpr long long kMostPeriodsInAll = 1000000000LL;  // paths * (burn_in + 3 periods)

// Empty when the options can be used, else one line naming the option, its
// value and its range, such as "shock: 0 is not inside (0, 10]".
std::string check(const IrfOptions& opt);

// The response to one sign of the shock, period by period (t = 0 first).
struct Response {
  std::vector<double> consumption;    // 100 mean(ln c_shocked - ln c_base)
  std::vector<double> capital;        // the same of capital at the start of the period
  std::vector<double> output;         // the same of output e^z k^alpha
  std::vector<double> investment;     // 100 mean(i_shocked - i_base) / mean(i_base)
  std::vector<double> binding_share;  // share of the shocked paths whose constraint binds
};

struct ImpulseResponses {
  IrfOptions options;
  std::int32_t seed = 0;  // the state of the stream the paths drew from, before the first draw
  int valid_paths = 0;    // paths whose base and both shocked paths the policy followed to the end
  int abandoned = 0;      // paths where the policy failed (not a number) on any of the three
  Response positive, negative;
  std::vector<double> base_binding_share;  // share of the base paths whose constraint binds
  std::vector<double> base_investment;     // mean gross investment of the base paths
};

// Throws std::invalid_argument when check(opt) fails. coef: ms.ncoef
// coefficients in the layout of the basis ms.complete picks. Each path draws
// burn_in + periods normals from rng, in path order; rng stands afterwards
// where drawing them one after the other leaves it (seeded from the time of
// day first, when it was not). The figures are NaN where no path is valid.
ImpulseResponses impulse_responses(const model::ModelState& ms, const double* coef, const IrfOptions& opt,
                                   numlib::RandomStream& rng, const toolbox::Team& team);

}  // namespace torvale::irf
