// The inner loop of every solver: Euler residuals, collocation systems and the
// central-difference Jacobian of SYS2.
//
// Two calibrations at their solved policies (bench/solved_policies.hpp):
// "smooth" (quarterly, log utility, sigma .01: the constraint never binds) and
// "binding" (alpha .3, eta 2, delta .02, rho .9, sigma .04: the constraint
// binds next period at about one node in six). BM_Sys2 evaluates the system
// once per iteration; its counter "integrand" is the time per integrand (one
// node of one expectation: 100 per residual with quadrature, nz = 9 with the
// Markov chain). BM_Cdjac forms one Jacobian, 2 ncoef system evaluations.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/policy.hpp"
#include "model/residual.hpp"
#include "model/systems.hpp"
#include "solved_policies.hpp"
#include "solvers/jacobian.hpp"
#include "support/calibration.hpp"

namespace {

using namespace torvale::model;
namespace tb = torvale::bench;
namespace tt = torvale::testing;

enum class Calib { smooth, binding };

tt::Calibration calibration(Calib c, bool mca) {
  tt::Calibration cal;
  if (c == Calib::smooth) {
    cal.alpha = 0.36, cal.beta = 0.99, cal.eta = 1.0, cal.delta = 0.025, cal.rho = 0.95, cal.sigma = 0.01;
  } else {
    cal.alpha = 0.3, cal.beta = 0.99, cal.eta = 2.0, cal.delta = 0.02, cal.rho = 0.9, cal.sigma = 0.04;
  }
  cal.nz = 9;
  cal.mca = mca;
  return cal;
}

const std::vector<double>& solved(Calib c, int d) {
  if (c == Calib::smooth) return d == 6 ? tb::kSmooth6x6 : tb::kSmooth8x8;
  return d == 6 ? tb::kBinding6x6 : tb::kBinding8x8;
}

// Integrands of one residual.
double nodes_per_residual(const ModelState& ms) { return ms.mca ? static_cast<double>(ms.nz) : 100.0; }

void BM_Sys2(benchmark::State& state, Calib c, int d, bool mca) {
  const ModelState ms = tt::tensor_model(d, d, calibration(c, mca));
  EvalState es(ms);
  const std::vector<double>& x = solved(c, d);
  std::vector<double> f(x.size());
  SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
  for (double r : f)
    if (std::isnan(r)) state.SkipWithError("a residual is NaN");
  for (auto _ : state) {
    SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
  const double per_system = static_cast<double>(ms.ncoef) * nodes_per_residual(ms);
  state.counters["integrand"] = benchmark::Counter(per_system * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Cdjac(benchmark::State& state, Calib c, int d) {
  const ModelState ms = tt::tensor_model(d, d, calibration(c, false));
  EvalState es(ms);
  const std::vector<double>& x = solved(c, d);
  const SystemFn sys2 = collocation_system(ms, es);  // SYS2: the basis is a tensor one
  std::vector<double> J(x.size() * x.size());
  for (auto _ : state) {
    torvale::solvers::CDJAC(ms.ncoef, ms.ncoef, x.data(), sys2, J.data());
    benchmark::DoNotOptimize(J.data());
    benchmark::ClobberMemory();
  }
  const double per_jacobian = 2.0 * static_cast<double>(ms.ncoef) * static_cast<double>(ms.ncoef) * 100.0;
  state.counters["integrand"] = benchmark::Counter(per_jacobian * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One residual of the quarterly calibration near its steady state, at four states in turn.
void BM_Resid(benchmark::State& state, bool mca) {
  const ModelState ms = tt::quarterly_model(6, 6, mca);
  EvalState es(ms);
  es.psicoef.assign(static_cast<std::size_t>(ms.ncoef), 0.0);
  es.psicoef[0] = tt::steady_state_log_psi(ms);
  es.psicoef[1] = -0.3;                                      // T0(z) T1(k)
  es.psicoef[static_cast<std::size_t>(ms.degree2)] = -0.05;  // T1(z) T0(k)
  es.psicoef[2] = 0.01;
  const double zs[4] = {0.0, 0.5 * ms.zmax, -0.7 * ms.zmax, ms.zmax};
  const double ks[4] = {ms.kstar, 0.6 * ms.kstar, 1.5 * ms.kstar, 0.9 * ms.kstar};
  if (std::isnan(RESID(ms, es, zs[0], ks[0]))) state.SkipWithError("residual is NaN");
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RESID(ms, es, zs[i & 3], ks[i & 3]));
    ++i;
  }
}

void BM_Getpsi2(benchmark::State& state) {
  const ModelState ms = tt::quarterly_model(6, 6, false);
  const std::vector<double>& a = tb::kSmooth6x6;
  bool flag = false;
  double z = 0.01;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GETPSI2(ms, a.data(), z, ms.kstar, flag));
    z = -z;
  }
}

BENCHMARK_CAPTURE(BM_Sys2, smooth_6x6_quadrature, Calib::smooth, 6, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, smooth_8x8_quadrature, Calib::smooth, 8, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_6x6_quadrature, Calib::binding, 6, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_8x8_quadrature, Calib::binding, 8, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, smooth_8x8_markov, Calib::smooth, 8, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_8x8_markov, Calib::binding, 8, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cdjac, smooth_8x8, Calib::smooth, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cdjac, binding_8x8, Calib::binding, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resid, quadrature, false);
BENCHMARK_CAPTURE(BM_Resid, markov, true);
BENCHMARK(BM_Getpsi2);

}  // namespace

BENCHMARK_MAIN();
