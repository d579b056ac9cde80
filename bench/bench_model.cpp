// The inner loop of every solver: one Euler residual (100 quadrature nodes or
// a 9-state chain, two policy evaluations per node) and one evaluation of the
// collocation system on a 6x6 tensor basis (36 residuals).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/policy.hpp"
#include "model/residual.hpp"
#include "model/systems.hpp"
#include "support/calibration.hpp"

namespace {

using namespace torvale::model;

ModelState calibration(bool mca) { return torvale::testing::quarterly_model(6, 6, mca); }

// psi near its steady-state value, falling a little in k and in z.
std::vector<double> near_steady_state(const ModelState& ms) {
  std::vector<double> a(static_cast<std::size_t>(ms.ncoef), 0.0);
  a[0] = torvale::testing::steady_state_log_psi(ms);
  a[1] = -0.3;                                      // T0(z) T1(k)
  a[static_cast<std::size_t>(ms.degree2)] = -0.05;  // T1(z) T0(k)
  a[2] = 0.01;
  return a;
}

void BM_Resid(benchmark::State& state, bool mca) {
  const ModelState ms = calibration(mca);
  EvalState es(ms);
  es.psicoef = near_steady_state(ms);
  const double zs[4] = {0.0, 0.5 * ms.zmax, -0.7 * ms.zmax, ms.zmax};
  const double ks[4] = {ms.kstar, 0.6 * ms.kstar, 1.5 * ms.kstar, 0.9 * ms.kstar};
  if (std::isnan(RESID(ms, es, zs[0], ks[0]))) state.SkipWithError("residual is NaN");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RESID(ms, es, zs[i & 3], ks[i & 3]));
    ++i;
  }
}

void BM_Sys2(benchmark::State& state, bool mca) {
  const ModelState ms = calibration(mca);
  EvalState es(ms);
  const std::vector<double> x = near_steady_state(ms);
  std::vector<double> f(x.size());
  SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
  for (double r : f)
    if (std::isnan(r)) state.SkipWithError("a residual is NaN");
  for (auto _ : state) {
    SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
}

void BM_Getpsi2(benchmark::State& state) {
  const ModelState ms = calibration(false);
  const std::vector<double> a = near_steady_state(ms);
  bool flag = false;
  double z = 0.01;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GETPSI2(ms, a.data(), z, ms.kstar, flag));
    z = -z;
  }
}

BENCHMARK_CAPTURE(BM_Resid, quadrature, false);
BENCHMARK_CAPTURE(BM_Resid, markov, true);
BENCHMARK_CAPTURE(BM_Sys2, quadrature, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, markov, true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Getpsi2);

}  // namespace

BENCHMARK_MAIN();
