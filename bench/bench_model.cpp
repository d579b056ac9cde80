// The inner loop of every solver: Euler residuals, collocation systems and the
// central-difference Jacobian of SYS2.
//
// Two calibrations at their solved policies (bench/solved_policies.hpp):
// "smooth" (quarterly, log utility, sigma .01: the constraint never binds) and
// "binding" (alpha .3, eta 2, delta .02, rho .9, sigma .04: the constraint
// binds next period at about one node in six). BM_Sys2 evaluates the system
// once per iteration; its counter "integrand" is the time per integrand (one
// node of one expectation: 100 per residual with quadrature, nz = 9 with the
// Markov chain); the fast_ cases evaluate the system with --fast's kernel.
// BM_Cdjac forms one Jacobian, 2 ncoef system evaluations, BM_FastJacobian
// the analytic one of --fast.
// Both take the number of threads as their argument (1, 2 and every core):
// the system spreads its residuals, the Jacobian its 2 ncoef points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "fast/jacobian.hpp"
#include "fast/residual.hpp"
#include "model/eval_pool.hpp"
#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/policy.hpp"
#include "model/pool_systems.hpp"
#include "model/residual.hpp"
#include "model/systems.hpp"
#include "solved_policies.hpp"
#include "solvers/jacobian.hpp"
#include "solvers/mnr.hpp"
#include "support/calibration.hpp"
#include "toolbox/parallel.hpp"

namespace {

// The threads the benchmark asks for, whatever the load of the machine: the
// figures are the kernels' own scaling (a run follows the load, see
// toolbox/parallel.hpp).
constexpr auto kLoad = torvale::toolbox::Team::Load::ignored;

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

void BM_Sys2(benchmark::State& state, Calib c, int d, bool mca, ResidualFn resid = residual) {
  const ModelState ms = tt::tensor_model(d, d, calibration(c, mca));
  const torvale::toolbox::Team team(static_cast<int>(state.range(0)), kLoad);
  EvalPool pool(ms, team);
  const SystemFn sys2 = collocation_system(ms, pool, resid);
  const std::vector<double>& x = solved(c, d);
  std::vector<double> f(x.size());
  sys2(ms.ncoef, ms.ncoef, x.data(), f.data());
  for (double r : f)
    if (std::isnan(r)) state.SkipWithError("a residual is NaN");
  for (auto _ : state) {
    sys2(ms.ncoef, ms.ncoef, x.data(), f.data());
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
  const double per_system = static_cast<double>(ms.ncoef) * nodes_per_residual(ms);
  state.counters["integrand"] = benchmark::Counter(per_system * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Cdjac(benchmark::State& state, Calib c, int d) {
  const ModelState ms = tt::tensor_model(d, d, calibration(c, false));
  const torvale::toolbox::Team team(static_cast<int>(state.range(0)), kLoad);
  EvalPool pool(ms, team);
  const SystemBatchFn points = collocation_batch(ms, pool);  // SYS2: the basis is a tensor one
  const std::vector<double>& x = solved(c, d);
  std::vector<double> J(x.size() * x.size());
  for (auto _ : state) {
    torvale::solvers::CDJAC(ms.ncoef, ms.ncoef, x.data(), points, J.data());
    benchmark::DoNotOptimize(J.data());
    benchmark::ClobberMemory();
  }
  const double per_jacobian = 2.0 * static_cast<double>(ms.ncoef) * static_cast<double>(ms.ncoef) * 100.0;
  state.counters["integrand"] = benchmark::Counter(per_jacobian * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The fast kernel's analytic Jacobian (the integrand counter counts the
// nodes it passes over, 100 per residual).
void BM_FastJacobian(benchmark::State& state, Calib c, int d) {
  const ModelState ms = tt::tensor_model(d, d, calibration(c, false));
  const torvale::toolbox::Team team(static_cast<int>(state.range(0)), kLoad);
  EvalPool pool(ms, team);
  const JacobianFn jacobian = torvale::fast::collocation_jacobian(ms, pool);
  const std::vector<double>& x = solved(c, d);
  std::vector<double> J(x.size() * x.size());
  for (auto _ : state) {
    jacobian(ms.ncoef, x.data(), J.data());
    benchmark::DoNotOptimize(J.data());
    benchmark::ClobberMemory();
  }
  state.counters["integrand"] =
      benchmark::Counter(static_cast<double>(ms.ncoef) * 100.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 1, 2 and every core.
void Threads(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2);
  if (torvale::toolbox::available_cores() > 2) b->Arg(torvale::toolbox::available_cores());
  b->ArgName("threads")->UseRealTime();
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

// One Newton-Raphson iteration (the Jacobian, the direction by LU, the line
// search) on the 30 x 30 tensor basis, from the binding calibration's 8 x 8
// policy padded with zeros, by --fast's analytic Jacobian and system; and
// the default's Jacobian alone, central differences spread over the team
// (at that start some of its 1800 points have no residuals, which ends
// Newton-Raphson with code 2 at once: its time is the Jacobian's).
void BM_NewtonIteration30(benchmark::State& state, bool analytic) {
  const ModelState ms = tt::tensor_model(30, 30, calibration(Calib::binding, false));
  const torvale::toolbox::Team team(static_cast<int>(state.range(0)), kLoad);
  EvalPool pool(ms, team);
  std::vector<double> x0(900, 0.0), x(900), J(900 * 900);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j)
      x0[static_cast<std::size_t>(i * 30 + j)] = tb::kBinding8x8[static_cast<std::size_t>(i * 8 + j)];
  const SystemBatchFn points = collocation_batch(ms, pool);
  const JacobianFn jacobian = torvale::fast::collocation_jacobian(ms, pool);
  torvale::solvers::NewtonOptions one;
  one.max_iterations = 1;
  torvale::solvers::NoObserver none;
  for (auto _ : state) {
    if (!analytic) {
      torvale::solvers::CDJAC(ms.ncoef, ms.ncoef, x0.data(), points, J.data());
      benchmark::DoNotOptimize(J.data());
      continue;
    }
    const torvale::solvers::NewtonSummary s =
        torvale::solvers::FIXVMN(ms.ncoef, x0.data(), collocation_system(ms, pool, torvale::fast::residual),
                                 x.data(), none, jacobian, one);
    if (s.termination != torvale::solvers::Termination::iteration_limit)
      state.SkipWithError(("the iteration ended with code " + std::to_string(s.code())).c_str());
    benchmark::DoNotOptimize(x.data());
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

BENCHMARK_CAPTURE(BM_Sys2, smooth_6x6_quadrature, Calib::smooth, 6, false)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, smooth_8x8_quadrature, Calib::smooth, 8, false)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_6x6_quadrature, Calib::binding, 6, false)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_8x8_quadrature, Calib::binding, 8, false)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, smooth_8x8_markov, Calib::smooth, 8, true)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, binding_8x8_markov, Calib::binding, 8, true)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Cdjac, smooth_8x8, Calib::smooth, 8)->Apply(Threads)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cdjac, binding_8x8, Calib::binding, 8)->Apply(Threads)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sys2, fast_smooth_6x6_quadrature, Calib::smooth, 6, false, torvale::fast::residual)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, fast_smooth_8x8_quadrature, Calib::smooth, 8, false, torvale::fast::residual)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, fast_binding_6x6_quadrature, Calib::binding, 6, false, torvale::fast::residual)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Sys2, fast_binding_8x8_quadrature, Calib::binding, 8, false, torvale::fast::residual)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FastJacobian, smooth_8x8, Calib::smooth, 8)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FastJacobian, binding_8x8, Calib::binding, 8)
    ->Apply(Threads)
    ->Unit(benchmark::kMicrosecond);
// The analytic Jacobian's growth in the number of coefficients n = d^2 (one thread).
BENCHMARK_CAPTURE(BM_FastJacobian, binding_6x6, Calib::binding, 6)
    ->Arg(1)
    ->ArgName("threads")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewtonIteration30, fast, true)->Apply(Threads)->Unit(benchmark::kMillisecond);
// About 10 s at every core, minutes on one: every core, once.
BENCHMARK_CAPTURE(BM_NewtonIteration30, default_jacobian, false)
    ->Arg(torvale::toolbox::available_cores())
    ->ArgName("threads")
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resid, quadrature, false);
BENCHMARK_CAPTURE(BM_Resid, markov, true);
BENCHMARK(BM_Getpsi2);

}  // namespace

BENCHMARK_MAIN();
