// One generation of the genetic search on the collocation fitness F3, tensor
// basis 6 x 6 with Gauss-Chebyshev quadrature, npop 50.
//
// A generation is timed as the difference of two whole searches from the same
// seed, ngen = 2 minus ngen = 1: both draw the same first population (with the
// same redraws) and the same number of random numbers in generation 1 (only
// the mutation step depends on ngen), so the difference is one generation of
// npop evaluations. The "evals" counter gives the objective evaluations per
// search, first population and redraws included. BM_GSEARCH1_Overhead does
// the same on a sum of squares in 36 unknowns, ngen = 101 minus ngen = 1
// over 100, to show the search's own cost per generation.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/eval_state.hpp"
#include "model/model_state.hpp"
#include "model/systems.hpp"
#include "numlib/random.hpp"
#include "solvers/search1.hpp"
#include "support/calibration.hpp"

namespace {

using namespace torvale;

constexpr int kSeed = 20240611;
constexpr int kNpop = 50;

model::ModelState tensor_model() { return testing::quarterly_model(6, 6); }

void BM_F3(benchmark::State& state) {
  const model::ModelState ms = tensor_model();
  model::EvalState es(ms);
  numlib::RandomStream rng(kSeed);
  std::vector<double> x(static_cast<std::size_t>(ms.ncoef));
  rng.DRNNOR(ms.ncoef, x.data());
  for (auto _ : state) benchmark::DoNotOptimize(model::F3(ms, es, ms.ncoef, x.data()));
}
BENCHMARK(BM_F3)->Unit(benchmark::kMicrosecond);

// Arg: ngen.
void BM_GSEARCH1(benchmark::State& state) {
  const model::ModelState ms = tensor_model();
  model::EvalState es(ms);
  long evals = 0;
  const model::ObjectiveFn f3 = [&](int n, const double* x) {
    ++evals;
    return model::F3(ms, es, n, x);
  };
  solvers::GaOptions opt;
  opt.npop = kNpop;
  opt.ngen = static_cast<int>(state.range(0));
  solvers::NoObserver quiet;
  std::vector<double> x(static_cast<std::size_t>(ms.ncoef));
  double fx = 0.0;
  long runs = 0;
  for (auto _ : state) {
    numlib::ShuffledStream rng(kSeed);
    fx = solvers::GSEARCH1(f3, ms.ncoef, x.data(), opt, rng, quiet).best_value;
    benchmark::DoNotOptimize(fx);
    ++runs;
  }
  state.counters["evals"] = static_cast<double>(evals) / static_cast<double>(runs);
  state.counters["fbest"] = fx;
}
BENCHMARK(BM_GSEARCH1)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arg: ngen.
void BM_GSEARCH1_Overhead(benchmark::State& state) {
  const int n = tensor_model().ncoef;
  const model::ObjectiveFn squares = [](int m, const double* x) {
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += x[i] * x[i];
    return s;
  };
  solvers::GaOptions opt;
  opt.npop = kNpop;
  opt.ngen = static_cast<int>(state.range(0));
  solvers::NoObserver quiet;
  std::vector<double> x(static_cast<std::size_t>(n));
  double fx = 0.0;
  for (auto _ : state) {
    numlib::ShuffledStream rng(kSeed);
    fx = solvers::GSEARCH1(squares, n, x.data(), opt, rng, quiet).best_value;
    benchmark::DoNotOptimize(fx);
  }
}
BENCHMARK(BM_GSEARCH1_Overhead)->Arg(1)->Arg(101)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
