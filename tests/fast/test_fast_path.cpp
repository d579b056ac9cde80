// The fast kernel along a simulated path against the model's arithmetic:
// the same path to about 1e-12, the constraint binding in the same periods,
// the DM errors alike, and a failing policy abandoning the path where the
// model's does.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fast/path.hpp"
#include "numlib/random.hpp"
#include "simulation/dmstat.hpp"
#include "solved_policies.hpp"
#include "support/calibration.hpp"

namespace torvale::fast {
namespace {

namespace tt = torvale::testing;

struct Path {
  simulation::SimPaths p;
  std::vector<double> spare;
  int reached = 0;
};

// From k0 = `start` times the steady state.
Path follow(const simulation::PathArithmetic& a, const model::ModelState& ms, const std::vector<double>& z,
            double start = 1.0) {
  Path out;
  const int T = static_cast<int>(z.size());
  out.p.fit(T);
  out.p.zsim = z;
  out.spare.assign(z.size(), 0.0);
  out.p.ksim[0] = start * ms.kstar;
  out.reached =
      a.follow(T, z.data(), out.p.ksim.data(), out.p.csim.data(), out.p.musim.data(), out.spare.data());
  return out;
}

// A path of T shocks of the AR(1) from the seeded stream, scaled by `wide`.
std::vector<double> shocks(const model::ModelState& ms, int T, double wide) {
  numlib::RandomStream rng(20261222);
  std::vector<double> u(static_cast<std::size_t>(T)), z(static_cast<std::size_t>(T), 0.0);
  rng.DRNUN(T, u.data());
  for (int t = 0; t + 1 < T; ++t)
    z[static_cast<std::size_t>(t) + 1] =
        ms.rho * z[static_cast<std::size_t>(t)] +
        wide * ms.sigma * numlib::normal_quantile(u[static_cast<std::size_t>(t)]);
  return z;
}

TEST(FastPath, FollowsThePolicyAsTheModelDoes) {
  tt::Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.04;
  model::ModelState ms = tt::tensor_model(6, 6, c);
  tt::set_window(ms, {1, 1000, 100, 2});
  const std::vector<double>& a = bench::kBinding6x6;
  const std::vector<double> z = shocks(ms, ms.ntot, 2.0);
  // Above the steady state, with shocks twice as wide, the household would
  // often disinvest: the constraint binds.
  const Path d = follow(simulation::PolicyPath(ms, a.data()), ms, z, 1.9);
  const Path f = follow(FastPath(ms, a.data()), ms, z, 1.9);
  ASSERT_EQ(d.reached, ms.ntot);
  ASSERT_EQ(f.reached, ms.ntot);
  int binding = 0;
  for (int t = 0; t < ms.ntot; ++t) {
    const auto i = static_cast<std::size_t>(t);
    EXPECT_NEAR(f.p.ksim[i + 1], d.p.ksim[i + 1], 1e-12 * d.p.ksim[i + 1]) << t;
    EXPECT_NEAR(f.p.csim[i], d.p.csim[i], 1e-12 * d.p.csim[i]) << t;
    ASSERT_EQ(f.p.musim[i] > 0.0, d.p.musim[i] > 0.0) << t;
    EXPECT_NEAR(f.p.musim[i], d.p.musim[i], 1e-11 * std::fabs(d.p.musim[i]) + 1e-15) << t;
    // What the fast DM errors take: u'(c), and u'(y) where all output is consumed.
    EXPECT_NEAR(f.spare[i], std::pow(d.p.csim[i], -ms.eta), 1e-12 * f.spare[i]) << t;
    binding += d.p.musim[i] > 0.0;
  }
  EXPECT_GT(binding, 20);

  simulation::DmWork wd(ms), wf(ms);
  simulation::PolicyPath(ms, a.data()).dm_errors(ms, d.p, d.spare.data(), wd);
  FastPath(ms, a.data()).dm_errors(ms, f.p, f.spare.data(), wf);
  for (int j = 0; j < ms.nobs; ++j) {
    const auto i = static_cast<std::size_t>(j);
    EXPECT_NEAR(wf.u[i], wd.u[i], 1e-10 * std::fabs(wd.mc[i])) << j;
  }
}

// A policy whose exponent passes the cap fails at the first period; a wider
// shock drives the policy of a small basis out where it fails later.
TEST(FastPath, AbandonsThePathWhereThePolicyFails) {
  model::ModelState ms = tt::tensor_model(2, 2);
  tt::set_window(ms, {1, 200, 10, 1});
  std::vector<double> a(4, 0.0);
  a[0] = 800.0;  // beta e^800: beyond the cap
  const std::vector<double> z = shocks(ms, ms.ntot, 1.0);
  EXPECT_EQ(follow(FastPath(ms, a.data()), ms, z).reached, 0);
  EXPECT_EQ(follow(simulation::PolicyPath(ms, a.data()), ms, z).reached, 0);
  a[0] = 0.0;
  a[2] = 699.0;  // T_1(z~): beyond the cap once z~ passes about 1.0014
  const std::vector<double> wide = shocks(ms, ms.ntot, 40.0);
  const int at = follow(simulation::PolicyPath(ms, a.data()), ms, wide).reached;
  ASSERT_LT(at, ms.ntot);
  EXPECT_EQ(follow(FastPath(ms, a.data()), ms, wide).reached, at);
}

}  // namespace
}  // namespace torvale::fast
