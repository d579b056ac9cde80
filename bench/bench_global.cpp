// The global solution: the whole solve (grids, widening, refinement and the
// economy's simulated paths) of the default example's calibration
// ("smooth") and of the binding-heavy one (alpha .3, beta .99, eta 2,
// delta .02, rho .9, sigma .10) on 1, 2 and every core, and its policy at a
// state off the grid (BM_GlobalChoice, per state), which the verification
// and the economy's simulation pay for each state they look at.
#include <benchmark/benchmark.h>

#include <cmath>

#include "global/solve_global.hpp"
#include "support/calibration.hpp"
#include "toolbox/parallel.hpp"

namespace {

// The threads the benchmark asks for, whatever the load of the machine: the
// figures are the kernels' own scaling (a run follows the load, see
// toolbox/parallel.hpp).
constexpr auto kLoad = torvale::toolbox::Team::Load::ignored;

using namespace torvale;

model::ModelState calibration(bool binding) {
  testing::Calibration c;
  if (binding) c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.10;
  return testing::tensor_model(8, 8, c);
}

void BM_GlobalSolve(benchmark::State& state, bool binding) {
  const model::ModelState ms = calibration(binding);
  const toolbox::Team team(static_cast<int>(state.range(0)), kLoad);
  int iterations = 0;
  for (auto _ : state) {
    const global::GlobalResult r = global::solve_global(ms, {}, team);
    iterations = r.summary.iterations;
    benchmark::DoNotOptimize(r.summary.solved());
  }
  state.counters["iterations"] = iterations;
}

void BM_GlobalChoice(benchmark::State& state, bool binding) {
  const model::ModelState ms = calibration(binding);
  const global::GlobalResult r = global::solve_global(ms, {}, toolbox::Team(1));
  const double sd_z = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
  double z = -1.3 * sd_z, k = 0.9 * ms.kstar;
  for (auto _ : state) {
    const global::Choice ch = r.solution->at(z, k);
    benchmark::DoNotOptimize(ch.c);
    z = z > 2.0 * sd_z ? -2.0 * sd_z : z + 0.37 * sd_z;  // states spread over the central region
    k = k > 1.5 * ms.kstar ? 0.5 * ms.kstar : k * 1.07;
  }
}

const int kAllCores = toolbox::available_cores();

BENCHMARK_CAPTURE(BM_GlobalSolve, smooth, false)
    ->Arg(1)
    ->Arg(2)
    ->Arg(kAllCores)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlobalSolve, binding, true)
    ->Arg(1)
    ->Arg(2)
    ->Arg(kAllCores)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlobalChoice, smooth, false);
BENCHMARK_CAPTURE(BM_GlobalChoice, binding, true);

}  // namespace

BENCHMARK_MAIN();
