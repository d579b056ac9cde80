// The solvers on the model at a 6 x 6 tensor basis with Gauss-Chebyshev
// quadrature over the innovation, started from psi near its steady state.
//
// BM_FIXVMN solves the collocation system SYS2 to the end; "steps" is the
// number of Newton steps taken, "evals" the system evaluations of one solve,
// and "per_step" the time per step (the one evaluation of the set-up is
// spread over the steps). BM_QUASINEWTON1 minimises F1 (knodes = znodes = 8)
// with qn_maxit 0 (set-up only: one value and one gradient) and 1; the
// difference of the two is one iteration: a line search, a gradient and the
// BFGS update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "support/calibration.hpp"

namespace {

using namespace torvale;

model::ModelState tensor_model() {
  model::ModelState ms = testing::quarterly_model(6, 6);
  ms.knodes = 8;
  ms.znodes = 8;
  // F1 rewrites its trace file on every evaluation; keep it out of the working directory.
  ms.trace_file = (std::filesystem::temp_directory_path() / "torvale_bench_solvers_trace.txt").string();
  return ms;
}

// psi = beta exp(P) equal to u'(c*) at the steady state (z = 0, k = kstar),
// falling in k and in z.
std::vector<double> near_steady_state(const model::ModelState& ms) {
  std::vector<double> a(static_cast<std::size_t>(ms.ncoef), 0.0);
  const double* b = ms.chebbox;
  const double kstar_mapped = (std::log(ms.kstar) - b[1]) * 2.0 / (b[3] - b[1]) - 1.0;
  a[1] = -1.0;                                      // T0(z) T1(k)
  a[static_cast<std::size_t>(ms.degree2)] = -0.05;  // T1(z) T0(k)
  a[0] = testing::steady_state_log_psi(ms) - a[1] * kstar_mapped;
  return a;
}

void BM_FIXVMN(benchmark::State& state) {
  const model::ModelState ms = tensor_model();
  model::EvalState es(ms);
  long long evals = 0;
  const model::SystemFn sys2 = model::collocation_system(ms, es);
  const std::vector<double> x0 = near_steady_state(ms);
  std::vector<double> x(x0.size());
  solvers::NewtonSummary s;
  numlib::ErrorState err;
  solvers::NoObserver quiet;
  long runs = 0;
  for (auto _ : state) {
    s = solvers::FIXVMN(ms.ncoef, x0.data(), sys2, x.data(), quiet);
    evals += s.residual_evaluations;
    benchmark::DoNotOptimize(x.data());
    ++runs;
  }
  const double steps = s.iterations - 1.0;
  state.counters["code"] = s.code();
  state.counters["steps"] = steps;
  state.counters["evals"] = static_cast<double>(evals) / static_cast<double>(runs);
  state.counters["per_step"] = benchmark::Counter(steps * static_cast<double>(runs),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FIXVMN)->Unit(benchmark::kMillisecond);

// Arg: qn_maxit.
void BM_QUASINEWTON1(benchmark::State& state) {
  const model::ModelState ms = tensor_model();
  model::EvalState es(ms);
  long long evals = 0;
  const model::ObjectiveFn f1 = model::least_squares_objective(ms, es);
  solvers::QnOptions opt;
  opt.qn_maxit = static_cast<int>(state.range(0));
  const std::vector<double> x0 = near_steady_state(ms);
  std::vector<double> x(x0.size());
  solvers::QnSummary s;
  solvers::NoObserver quiet;
  long runs = 0;
  for (auto _ : state) {
    s = solvers::QUASINEWTON1(f1, ms.ncoef, x0.data(), x.data(), opt, quiet);
    evals += s.objective_evaluations;
    benchmark::DoNotOptimize(x.data());
    ++runs;
  }
  state.counters["code"] = s.code();
  state.counters["evals"] = static_cast<double>(evals) / static_cast<double>(runs);
  state.counters["f"] = s.value;
}
BENCHMARK(BM_QUASINEWTON1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
