// The fast kernel against the default evaluation: residuals to about 1e-12,
// its analytic Jacobian against central differences, and whole solves and
// simulations of the examples and the benchmark calibrations within 1e-7 in
// the coefficients and 1e-6 in the standard deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/pipeline.hpp"
#include "fast/jacobian.hpp"
#include "fast/residual.hpp"
#include "model/eval_pool.hpp"
#include "model/policy.hpp"
#include "model/pool_systems.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "simulation/simulate.hpp"
#include "solved_policies.hpp"
#include "support/calibration.hpp"
#include "support/recording_box.hpp"

namespace torvale::fast {
namespace {

using model::EvalState;
using model::ModelState;
namespace tt = torvale::testing;

tt::Calibration smooth() {
  tt::Calibration c;
  c.alpha = 0.36, c.beta = 0.99, c.eta = 1.0, c.delta = 0.025, c.rho = 0.95, c.sigma = 0.01;
  return c;
}
tt::Calibration binding() {
  tt::Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.04;
  return c;
}

// The 6 x 6 policy on the 8 x 8 basis.
std::vector<double> padded(const std::vector<double>& a6) {
  std::vector<double> a(64, 0.0);
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      a[static_cast<std::size_t>(i * 8 + j)] = a6[static_cast<std::size_t>(i * 6 + j)];
  return a;
}

struct KernelCase {
  const char* name;
  bool binding, mca;
};

class FastKernel : public ::testing::TestWithParam<KernelCase> {
 protected:
  ModelState model() const {
    tt::Calibration c = GetParam().binding ? binding() : smooth();
    c.mca = GetParam().mca;
    return tt::tensor_model(8, 8, c);
  }
  std::vector<double> policy() const { return GetParam().binding ? bench::kBinding8x8 : bench::kSmooth8x8; }
};

// Across the domain and beyond it, where the constraint binds now and next
// period: the residual's parts (psi and phi, each of order psi) agree to
// about 1e-12 of psi.
TEST_P(FastKernel, ResidualsAgreeWithTheDefaultToAboutOneInATrillion) {
  const ModelState ms = model();
  EvalState a(ms), b(ms);
  a.psicoef = b.psicoef = policy();
  int compared = 0;
  for (int iz = 0; iz <= 6; ++iz) {
    for (int ik = 0; ik <= 8; ++ik) {
      const double z = ms.zmin + (ms.zmax - ms.zmin) * iz / 6.0;
      const double k = ms.kmin * std::pow(ms.kmax / ms.kmin, ik / 8.0);
      bool flag = false;
      const double psi = model::GETPSI(ms, a.psicoef.data(), z, k, flag);
      const double r0 = model::RESID(ms, a, z, k);
      const double r1 = fast::RESID(ms, b, z, k);
      ASSERT_FALSE(std::isnan(r0));
      EXPECT_NEAR(r1, r0, 2e-12 * psi) << z << " " << k;
      EXPECT_EQ(b.errflag, a.errflag);
      ++compared;
    }
  }
  EXPECT_EQ(b.residuals, compared);
}

// The analytic Jacobian against central differences of the fast residuals
// with a step of 1e-5 in every coefficient (CDJAC's steps, relative to each
// coefficient, are too short for the tiny ones): good to about 1e-10 where
// no node changes branch within the step, to a few 1e-7 where one does (the
// residual has a kink there). And the same bits on one thread as on three.
TEST_P(FastKernel, AnalyticJacobianMatchesCentralDifferences) {
  const ModelState ms = model();
  const toolbox::Team team(3, toolbox::Team::Load::ignored);
  model::EvalPool pool(ms, team);
  const std::vector<double> x = policy();
  const int n = ms.ncoef;
  std::vector<double> J(static_cast<std::size_t>(n * n)), J1(J.size());
  ASSERT_EQ(collocation_jacobian(ms, pool)(n, x.data(), J.data()), model::EvalStatus::ok);
  const model::SystemFn f = model::collocation_system(ms, pool, fast::residual);
  std::vector<double> xp = x, fp(x.size()), fm(x.size());
  constexpr double h = 1e-5;
  double largest = 0.0;
  for (double v : J) largest = std::fmax(largest, std::fabs(v));
  for (int j = 0; j < n; ++j) {
    const std::size_t u = static_cast<std::size_t>(j);
    xp[u] = x[u] + h;
    f(n, n, xp.data(), fp.data());
    xp[u] = x[u] - h;
    f(n, n, xp.data(), fm.data());
    xp[u] = x[u];
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(J[u * n + i], (fp[i] - fm[i]) / (2.0 * h), 1e-6 * largest)
          << "row " << i << " column " << j;
  }
  const toolbox::Team one(1);
  model::EvalPool serial(ms, one);
  collocation_jacobian(ms, serial)(n, x.data(), J1.data());
  EXPECT_EQ(std::memcmp(J.data(), J1.data(), J.size() * sizeof(double)), 0);
}

INSTANTIATE_TEST_SUITE_P(Calibrations, FastKernel,
                         ::testing::Values(KernelCase{"SmoothQuadrature", false, false},
                                           KernelCase{"BindingQuadrature", true, false},
                                           KernelCase{"BindingMarkov", true, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Whole solves and simulations, default and fast, from the same start.

struct Solved {
  std::vector<double> x;
  simulation::SimulationSummary sim;
  int code;
};

Solved solve_and_simulate(const ModelState& ms, const std::vector<double>& start, bool fast, int threads) {
  driver::Workers workers(ms, threads, fast);
  tt::RecordingBox box;
  numlib::ErrorState err;
  solvers::NoObserver quiet;
  const driver::RunFiles files;  // QNP.txt is not there: the defaults
  results::SolveOutcome out =
      driver::solve(ms, workers, start, std::vector<double>(start.size()), files, box, quiet);
  Solved s{out.solution, {}, out.code()};
  numlib::RandomStream rng(20261222);
  simulation::SimPaths paths(ms);
  s.sim = driver::simulate(ms, workers, out, rng, err, paths);  // with the fast path in fast mode
  return s;
}

void expect_close(const Solved& d, const Solved& f, const std::string& what) {
  ASSERT_EQ(d.code, 0) << what;
  ASSERT_EQ(f.code, 0) << what;
  for (std::size_t i = 0; i < d.x.size(); ++i)
    EXPECT_NEAR(f.x[i], d.x[i], 1e-7) << what << " coefficient " << i;
  EXPECT_NEAR(f.sim.sd_consumption, d.sim.sd_consumption, 1e-6 * d.sim.sd_consumption) << what;
  EXPECT_NEAR(f.sim.sd_capital, d.sim.sd_capital, 1e-6 * d.sim.sd_capital) << what;
  EXPECT_NEAR(f.sim.sd_shock, d.sim.sd_shock, 1e-6 * d.sim.sd_shock) << what;
}

TEST(FastMode, BenchmarkCalibrationsSolveAndSimulateAsTheDefault) {
  for (const bool constrained : {false, true}) {
    ModelState ms = tt::tensor_model(8, 8, constrained ? binding() : smooth());
    tt::set_window(ms, {1000, 1000, 100, 2});
    const std::vector<double> start = padded(constrained ? bench::kBinding6x6 : bench::kSmooth6x6);
    const Solved d = solve_and_simulate(ms, start, false, 4);
    const Solved f = solve_and_simulate(ms, start, true, 4);
    expect_close(d, f, constrained ? "constrained" : "smooth");
    // Any number of threads, the same result in fast mode too.
    const Solved f1 = solve_and_simulate(ms, start, true, 1);
    EXPECT_EQ(std::memcmp(f1.x.data(), f.x.data(), f.x.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&f1.sim.sd_capital, &f.sim.sd_capital, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(&f1.sim.sd_consumption, &f.sim.sd_consumption, sizeof(double)), 0);
    EXPECT_EQ(f1.sim.lower_tail, f.sim.lower_tail);
    EXPECT_EQ(f1.sim.upper_tail, f.sim.upper_tail);
    // The same random numbers in both modes, their normal deviates a few
    // ulps apart, and the DM tails all but alike.
    EXPECT_NEAR(f.sim.sd_shock, d.sim.sd_shock, 1e-13 * d.sim.sd_shock);
    EXPECT_EQ(std::memcmp(&f1.sim.sd_shock, &f.sim.sd_shock, sizeof(double)), 0);
    EXPECT_NEAR(f.sim.lower_tail, d.sim.lower_tail, 1);
    EXPECT_NEAR(f.sim.upper_tail, d.sim.upper_tail, 1);
  }
}

}  // namespace
}  // namespace torvale::fast
