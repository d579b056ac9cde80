// The fast kernel along a simulated path against the model's arithmetic:
// the same path to about 1e-12, the constraint binding in the same periods,
// the DM errors alike, and a failing policy abandoning the path where the
// model's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "fast/path.hpp"
#include "fast/vector_exp.hpp"
#include "model/chebyshev_lanes.hpp"
#include "numlib/random.hpp"
#include "simulation/dmstat.hpp"
#include "solved_policies.hpp"
#include "support/calibration.hpp"
#include "toolbox/processor.hpp"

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

// Paths side by side: each lane has the doubles its path has alone, in a
// group of any size; a lane whose policy fails (a shock that is not a
// number) stops there, writes nothing further and leaves the others as they
// were. side(T, n, lanes, reached) follows a group, `arithmetic` alone.
template <class Side>
void check_groups(const simulation::PathArithmetic& arithmetic, const model::ModelState& ms, const char* what,
                  const Side& side) {
  const int T = ms.ntot;
  constexpr int kPaths = 8;
  constexpr int kFails = 5, kFailsAt = 77;
  std::vector<std::vector<double>> z;
  for (int i = 0; i < kPaths; ++i) {
    z.push_back(shocks(ms, T, 0.5 + 0.25 * i));
    std::rotate(z.back().begin(), z.back().begin() + 13 * i, z.back().end());
  }
  z[kFails][kFailsAt] = std::numeric_limits<double>::quiet_NaN();
  // Every array starts as the same marker, so that what is not written shows.
  const auto fresh = [&](int i) {
    Path p;
    p.p.fit(T);
    p.p.zsim = z[static_cast<std::size_t>(i)];
    for (auto* v : {&p.p.ksim, &p.p.csim, &p.p.musim}) std::fill(v->begin(), v->end(), -7.0);
    p.spare.assign(static_cast<std::size_t>(T), -7.0);
    p.p.ksim[0] = (1.0 + 0.1 * i) * ms.kstar;
    return p;
  };
  const auto same = [&](const Path& x, const Path& y, int i) {
    EXPECT_EQ(x.reached, y.reached) << what << " path " << i;
    for (const auto& [u, v] : {std::pair{&x.p.ksim, &y.p.ksim},
                               {&x.p.csim, &y.p.csim},
                               {&x.p.musim, &y.p.musim},
                               {&x.spare, &y.spare}})
      ASSERT_EQ(0, std::memcmp(u->data(), v->data(), u->size() * sizeof(double))) << what << " path " << i;
  };
  std::vector<Path> alone;
  for (int i = 0; i < kPaths; ++i) {
    alone.push_back(fresh(i));
    Path& p = alone.back();
    p.reached = arithmetic.follow(T, p.p.zsim.data(), p.p.ksim.data(), p.p.csim.data(), p.p.musim.data(),
                                  p.spare.data());
  }
  EXPECT_EQ(alone[kFails].reached, kFailsAt) << what;
  EXPECT_EQ(alone[kFails].p.csim[kFailsAt], -7.0) << what;
  EXPECT_EQ(alone[0].reached, T) << what;
  for (const int group : {1, 3, kPaths}) {
    for (int first = 0; first < kPaths; first += group) {
      const int n = std::min(group, kPaths - first);
      std::vector<Path> together;
      std::vector<simulation::PathArithmetic::Lane> lanes;
      for (int i = 0; i < n; ++i) together.push_back(fresh(first + i));
      for (Path& p : together)
        lanes.push_back(
            {p.p.zsim.data(), p.p.ksim.data(), p.p.csim.data(), p.p.musim.data(), p.spare.data()});
      std::vector<int> reached(static_cast<std::size_t>(n));
      side(T, n, lanes.data(), reached.data());
      for (int i = 0; i < n; ++i) {
        together[static_cast<std::size_t>(i)].reached = reached[static_cast<std::size_t>(i)];
        same(together[static_cast<std::size_t>(i)], alone[static_cast<std::size_t>(first + i)], first + i);
      }
    }
  }
}

model::ModelState binding_model() {
  tt::Calibration c;
  c.alpha = 0.3, c.beta = 0.99, c.eta = 2.0, c.delta = 0.02, c.rho = 0.9, c.sigma = 0.04;
  model::ModelState ms = tt::tensor_model(6, 6, c);
  tt::set_window(ms, {1, 300, 10, 2});
  return ms;
}

// The fast kernel's groups, in SSE2's registers and in AVX2's.
TEST(FastPath, EachPathHasTheSameDoublesInAnyGroupAndAtEitherWidth) {
  const model::ModelState ms = binding_model();
  static_assert(FastPath::kLanes == 8);
  const FastPath fast(ms, bench::kBinding6x6.data());
  for (const bool avx2 : {false, true}) {
    if (avx2 && !toolbox::has_avx2()) continue;
    check_groups(fast, ms, avx2 ? "avx2" : "sse2", [&](int T, int n, const auto* lanes, int* reached) {
      fast.follow_side_by_side(T, n, lanes, reached, avx2);
    });
  }
}

// The model's groups, their policies' sums in the lanes of every
// instruction set the processor runs.
TEST(PolicyPath, EachPathHasTheSameDoublesInAnyGroupOnEveryInstructionSet) {
  const model::ModelState ms = binding_model();
  static_assert(simulation::PolicyPath::kLanes == 8);
  const simulation::PolicyPath model_path(ms, bench::kBinding6x6.data());
  struct Unpin {
    ~Unpin() { model::pin_points_target(0); }
  } unpin;
  for (const long long target : model::points_targets()) {
    model::pin_points_target(target);
    check_groups(model_path, ms, model::points_target(), [&](int T, int n, const auto* lanes, int* reached) {
      model_path.follow_side_by_side(T, n, lanes, reached);
    });
  }
}

// SLEEF's deterministic e^x and ln x (both accuracies) give the same bits
// one at a time, two at a time and four at a time, over the range the
// kernel meets and beyond.
TEST(VectorExp, EveryWidthGivesTheSameBits) {
  std::vector<double> x;
  for (double v = -745.5; v < 710.0; v += 0.37) x.push_back(v);
  for (double v = 1e-300; v < 1e300; v *= 3.7) x.push_back(v);
  x.push_back(0.0);
  x.push_back(-0.0);
  const int n = static_cast<int>(x.size());
  for (auto f : {+[](const double*a, double*b, int m, Width w) { exp_all(a, b, m, w); },
                 +[](const double*a, double*b, int m, Width w) { log_all(a, b, m, w); },
                 +[](const double*a, double*b, int m, Width w) { log35_all(a, b, m, w); }}) {
    std::vector<double> one(x.size()), two(x.size()), four(x.size());
    f(x.data(), one.data(), n, Width::kOne);
    f(x.data(), two.data(), n, Width::kSse2);
    EXPECT_EQ(0, std::memcmp(one.data(), two.data(), one.size() * sizeof(double)));
    if (toolbox::has_avx()) {
      f(x.data(), four.data(), n, Width::kAvx);
      EXPECT_EQ(0, std::memcmp(one.data(), four.data(), one.size() * sizeof(double)));
    }
  }
  // The faster ln x keeps its 3.5 ulp.
  std::vector<double> fast(x.size());
  log35_all(x.data(), fast.data(), n);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(x[i] > 0.0)) continue;
    EXPECT_LE(std::fabs(fast[i] - std::log(x[i])), 3.5 * 2.3e-16 * std::fabs(std::log(x[i])) + 1e-300)
        << x[i];
  }
  EXPECT_NEAR(exp1(1.0), std::exp(1.0), 2.3e-16 * std::exp(1.0));
  EXPECT_NEAR(log1(10.0), std::log(10.0), 2.3e-16 * std::log(10.0));
}

}  // namespace
}  // namespace torvale::fast
