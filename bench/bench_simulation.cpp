// The simulation at the size of a production run: 1000 paths of 1103 periods
// (nobs 1000, ta 100, lags 2) on a 6x6 tensor policy, each path with its DM
// statistic, on 1, 2 and every core, by the model's arithmetic and by the
// fast kernel; and the two pieces of one path that do not depend on the policy,
// the statistic and the normal draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fast/normal_quantile.hpp"
#include "fast/path.hpp"
#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "simulation/dmstat.hpp"
#include "simulation/simulate.hpp"
#include "support/calibration.hpp"
#include "toolbox/parallel.hpp"

namespace {

// The threads the benchmark asks for, whatever the load of the machine: the
// figures are the kernels' own scaling (a run follows the load, see
// toolbox/parallel.hpp).
constexpr auto kLoad = torvale::toolbox::Team::Load::ignored;

using namespace torvale;

constexpr std::int32_t kSeed = 20240611;

model::ModelState calibration() {
  model::ModelState ms = testing::quarterly_model(6, 6);
  testing::set_window(ms, {1000, 1000, 100, 2});
  return ms;
}

// psi near its steady-state value: P(0, 0) = ln(c*^-eta / beta), consumption
// rising with capital (elasticity 0.6, which keeps capital stable) and with
// the shock, and small higher terms so that all 36 enter.
std::vector<double> near_steady_state(const model::ModelState& ms) {
  const int d1 = ms.degree1, d2 = ms.degree2;
  std::vector<double> a(static_cast<std::size_t>(ms.ncoef), 0.0);
  const double zhalf = 0.5 * (ms.chebbox[2] - ms.chebbox[0]);
  const double khalf = 0.5 * (ms.chebbox[3] - ms.chebbox[1]);
  for (int i = 0; i < d1; ++i)
    for (int j = 0; j < d2; ++j)
      a[static_cast<std::size_t>(i * d2 + j)] = ((i + j) % 2 ? -1e-4 : 1e-4) / (1 + i + j);
  a[0] = testing::steady_state_log_psi(ms);
  a[1] = -ms.eta * 0.6 * khalf;                             // T0(z~) T1(k~)
  a[static_cast<std::size_t>(d2)] = -ms.eta * 0.5 * zhalf;  // T1(z~) T0(k~)
  return a;
}

// fast: the paths followed by the fast kernel (--fast), with the same random
// numbers and shocks.
void simulate(benchmark::State& state, bool fast_kernel, std::int64_t threads) {
  const model::ModelState ms = calibration();
  const std::vector<double> par = near_steady_state(ms);
  const fast::FastPath arithmetic(ms, par.data());
  numlib::RandomStream rng(kSeed);
  numlib::ErrorState err;
  simulation::SimPaths paths(ms);
  simulation::SimulationSummary s;
  const toolbox::Team team(static_cast<int>(threads), kLoad);
  for (auto _ : state) {
    s = simulation::SIMULATE(ms, par.data(), rng, err, paths, team, nullptr, nullptr,
                             fast_kernel ? &arithmetic : nullptr);
    benchmark::DoNotOptimize(s);
  }
  // What the last call saw, so a degenerate policy would show.
  state.counters["valid"] = s.valid_paths;
  state.counters["lower"] = s.lower_tail;
  state.counters["upper"] = s.upper_tail;
  state.counters["k_out"] = s.k_below + s.k_above;
  state.counters["sd_c"] = s.sd_consumption;
  state.counters["periods/s"] = benchmark::Counter(static_cast<double>(ms.nofs) * ms.ntot,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
// Args: fast (0 or 1), threads.
void BM_Simulate(benchmark::State& state) { simulate(state, state.range(0) != 0, state.range(1)); }
BENCHMARK(BM_Simulate)
    ->ArgsProduct({{0, 1}, {1, 2, toolbox::available_cores()}})
    ->ArgNames({"fast", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The policy alone along paths of 1103 periods: as many as the arithmetic
// takes side by side (eight for either), in ns per path and period.
void BM_FollowSideBySide(benchmark::State& state) {
  const model::ModelState ms = calibration();
  const std::vector<double> par = near_steady_state(ms);
  const fast::FastPath fast_path(ms, par.data());
  const simulation::PolicyPath model_path(ms, par.data());
  const simulation::PathArithmetic& a =
      state.range(0) != 0 ? static_cast<const simulation::PathArithmetic&>(fast_path) : model_path;
  const int n = a.side_by_side(), T = ms.ntot;
  numlib::RandomStream rng(kSeed);
  std::vector<simulation::SimPaths> paths(static_cast<std::size_t>(n), simulation::SimPaths(ms));
  std::vector<double> spare(static_cast<std::size_t>(n * T));
  std::vector<simulation::PathArithmetic::Lane> lanes;
  for (int i = 0; i < n; ++i) {
    simulation::SimPaths& p = paths[static_cast<std::size_t>(i)];
    rng.DRNUN(T, p.zsim.data());
    for (int t = T - 1; t > 0; --t)
      p.zsim[static_cast<std::size_t>(t)] = 0.02 * (p.zsim[static_cast<std::size_t>(t)] - 0.5);
    p.zsim[0] = 0.0;
    p.ksim[0] = ms.kstar;
    lanes.push_back({p.zsim.data(), p.ksim.data(), p.csim.data(), p.musim.data(), spare.data() + i * T});
  }
  std::vector<int> reached(static_cast<std::size_t>(n));
  for (auto _ : state) {
    a.follow_side_by_side(T, n, lanes.data(), reached.data());
    benchmark::DoNotOptimize(reached.data());
  }
  state.counters["ns/period"] =
      benchmark::Counter(static_cast<double>(n) * T,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reached"] = reached[0];
}
BENCHMARK(BM_FollowSideBySide)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One DM statistic (1000 observations, 5 instruments) on a simulated path.
void BM_DmStat(benchmark::State& state) {
  model::ModelState ms = calibration();
  const std::vector<double> par = near_steady_state(ms);
  ms.nofs = 1;
  numlib::RandomStream rng(kSeed);
  numlib::ErrorState err;
  simulation::SimPaths paths(ms);
  simulation::SIMULATE(ms, par.data(), rng, err, paths);
  simulation::DmWork work(ms);
  for (auto _ : state) {
    double dm = 0.0;
    double crit[2] = {0.025, 0.975};
    simulation::DMSTAT(ms, paths, err, work, dm, crit);
    benchmark::DoNotOptimize(dm);
  }
}
BENCHMARK(BM_DmStat)->Unit(benchmark::kMicrosecond);

// The T = 1103 normal draws of one AR(1) shock path.
void BM_ShockDraws(benchmark::State& state) {
  const model::ModelState ms = calibration();
  numlib::RandomStream rng(kSeed);
  std::vector<double> eps(static_cast<std::size_t>(ms.ntot));
  for (auto _ : state) {
    rng.DRNNOR(ms.ntot, eps.data());
    benchmark::DoNotOptimize(eps.data());
  }
}
BENCHMARK(BM_ShockDraws)->Unit(benchmark::kMicrosecond);

// The normal deviates of one path's T uniforms: Boost.Math's quantile (the
// default) and AS 241 in blocks (--fast).
void BM_NormalDeviates(benchmark::State& state) {
  const model::ModelState ms = calibration();
  numlib::RandomStream rng(kSeed);
  std::vector<double> u(static_cast<std::size_t>(ms.ntot)), x(u.size());
  rng.DRNUN(ms.ntot, u.data());
  const bool fast = state.range(0) != 0;
  for (auto _ : state) {
    x = u;
    if (fast) {
      fast::normal_quantiles(ms.ntot, x.data());
    } else {
      for (double& v : x) v = numlib::normal_quantile(v);
    }
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["ns_per_deviate"] =
      benchmark::Counter(static_cast<double>(ms.ntot),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NormalDeviates)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
