// Simulation of the solved model: shock paths, the capital recursion with the
// investment constraint, bound counts, moments and the tails of the DM test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "simulation/dmstat.hpp"
#include "simulation/simulate.hpp"
#include "support/calibration.hpp"
#include "toolbox/markov.hpp"

namespace torvale::simulation {
namespace {

constexpr std::int32_t kSeed = 987654321;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::Calibration;
using testing::Window;

// Tensor basis degree1 x 2 (2 x 2 unless stated), or the complete basis of
// degree 1: all hold a policy whose logarithm is linear in z and ln k. Only
// the parameters of c are taken; markov_state sets up the chain.
model::ModelState make_state(const Calibration& c, const Window& w, bool complete = false, int degree1 = 2) {
  model::ModelState ms;
  testing::set_parameters(ms, c);
  ms.complete = complete;
  ms.degree = 1;
  ms.degree1 = degree1;
  ms.degree2 = 2;
  testing::set_window(ms, w);
  ms.derive_domain();
  return ms;
}

// Coefficients of P = a0 + az z + ak ln k in the basis of ms: on the
// Chebyshev box z = zc + zh z~ and ln k = kc + kh k~.
std::vector<double> log_linear(const model::ModelState& ms, double a0, double az, double ak) {
  const double* b = ms.chebbox;
  const double zc = 0.5 * (b[0] + b[2]), zh = 0.5 * (b[2] - b[0]);
  const double kc = 0.5 * (b[1] + b[3]), kh = 0.5 * (b[3] - b[1]);
  const double constant = a0 + az * zc + ak * kc;
  if (ms.complete) return {constant, az * zh, ak * kh};  // T0T0, T1(z~), T1(k~)
  // Tensor: T_(i-1)(z~) T_(j-1)(k~) at (i-1) degree2 + j.
  std::vector<double> a(static_cast<std::size_t>(ms.ncoef), 0.0);
  a[0] = constant;
  a[1] = ak * kh;
  a[static_cast<std::size_t>(ms.degree2)] = az * zh;
  return a;
}

// The policy psi = beta exp(a0): consumption psi^(-1/eta) whatever the state.
std::vector<double> constant_consumption(const model::ModelState& ms, double c) {
  return log_linear(ms, std::log(std::pow(c, -ms.eta) / ms.beta), 0.0, 0.0);
}

using Results = SimulationSummary;

// The three standard deviations: consumption, capital, the shock.
std::array<double, 3> deviations(const Results& r) { return {r.sd_consumption, r.sd_capital, r.sd_shock}; }

Results run(const model::ModelState& ms, const std::vector<double>& par, numlib::RandomStream& rng,
            SimPaths& paths) {
  numlib::ErrorState err;
  std::ostringstream warnings;  // near-collinear instruments draw the library's warning
  err.set_stream(&warnings);
  return SIMULATE(ms, par.data(), rng, err, paths);
}

Results run(const model::ModelState& ms, const std::vector<double>& par) {
  numlib::RandomStream rng(kSeed);
  SimPaths paths(ms);
  return run(ms, par, rng, paths);
}

// The AR(1) shock path from T normals, as the test sees it.
std::vector<double> shock_path(const model::ModelState& ms, numlib::RandomStream& rng) {
  std::vector<double> eps(static_cast<std::size_t>(ms.ntot));
  rng.DRNNOR(ms.ntot, eps.data());
  std::vector<double> z(eps.size());
  z[0] = 0.0;
  for (std::size_t t = 1; t < z.size(); ++t) z[t] = ms.rho * z[t - 1] + ms.sigma * eps[t - 1];
  return z;
}

double sample_sd(const double* x, int n) {
  double mean = 0.0;
  for (int i = 0; i < n; ++i) mean += x[i];
  mean /= n;
  double ss = 0.0;
  for (int i = 0; i < n; ++i) ss += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(ss / (n - 1));
}

double lowest(const std::vector<double>& x) {
  double v = x[0];
  for (double e : x) v = std::fmin(v, e);
  return v;
}
double highest(const std::vector<double>& x) {
  double v = x[0];
  for (double e : x) v = std::fmax(v, e);
  return v;
}

// ---------------------------------------------------------------------------
// Log utility and full depreciation have the solution c = (1 - alpha beta)
// e^z k^alpha, k' = alpha beta e^z k^alpha, which the linear bases hold
// exactly. The test runs that recursion itself on the same draws.

struct ClosedFormCase {
  const char* name;
  bool complete;
  int lags;
};

class SimulateClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

TEST_P(SimulateClosedForm, MomentsAndLastPathMatchTheDirectRecursion) {
  const ClosedFormCase cc = GetParam();
  Calibration cal;
  cal.eta = 1.0;
  cal.delta = 1.0;
  cal.sigma = 0.02;
  cal.size = 1.5;  // some paths leave the z domain
  const model::ModelState ms = make_state(cal, {25, 150, 20, cc.lags}, cc.complete);
  const double ab = ms.alpha * ms.beta;
  const std::vector<double> par = log_linear(ms, -std::log(1.0 - ab) - std::log(ms.beta), -1.0, -ms.alpha);

  numlib::RandomStream rng(kSeed);
  SimPaths paths(ms);
  const Results r = run(ms, par, rng, paths);

  numlib::RandomStream ref(kSeed);
  const int T = ms.ntot;
  const int first = ms.ta + ms.lags - 1;  // evaluation window, 0-based
  double sd[3] = {0.0, 0.0, 0.0};
  int z_below = 0, z_above = 0;
  std::vector<double> z, k, c;
  for (int i = 0; i < ms.nofs; ++i) {
    z = shock_path(ms, ref);
    k.assign(static_cast<std::size_t>(T) + 1, 0.0);
    c.assign(static_cast<std::size_t>(T), 0.0);
    k[0] = ms.kstar;
    for (int t = 0; t < T; ++t) {
      const double y = std::exp(z[t]) * std::pow(k[t], ms.alpha);
      c[t] = (1.0 - ab) * y;
      k[t + 1] = ab * y;
    }
    z_below += lowest(z) < ms.zmin;
    z_above += highest(z) > ms.zmax;
    sd[0] += sample_sd(c.data() + first, ms.nobs);
    sd[1] += sample_sd(k.data() + first, ms.nobs);
    sd[2] += sample_sd(z.data() + first, ms.nobs);
  }

  EXPECT_EQ(r.valid_paths, ms.nofs);
  EXPECT_EQ(r.z_below, z_below);
  EXPECT_EQ(r.z_above, z_above);
  EXPECT_GT(z_below + z_above, 0);
  EXPECT_EQ(r.k_below, 0);
  EXPECT_EQ(r.k_above, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(deviations(r)[i], sd[i] / ms.nofs, 1e-10 * sd[i] / ms.nofs) << i;

  for (int t = 0; t < T; ++t) {
    ASSERT_EQ(paths.zsim[t], z[t]) << t;
    ASSERT_NEAR(paths.csim[t], c[t], 1e-12 * c[t]) << t;
    ASSERT_NEAR(paths.ksim[t + 1], k[t + 1], 1e-12 * k[t + 1]) << t;
    ASSERT_EQ(paths.musim[t], 0.0) << t;  // k' = alpha beta y > 0 = (1 - delta) k: never binds
  }
  EXPECT_EQ(rng.RNGET(), ref.RNGET());
}

INSTANTIATE_TEST_SUITE_P(Bases, SimulateClosedForm,
                         ::testing::Values(ClosedFormCase{"TensorNoLags", false, 0},
                                           ClosedFormCase{"TensorTwoLags", false, 2},
                                           ClosedFormCase{"CompleteOneLag", true, 1}),
                         [](const ::testing::TestParamInfo<ClosedFormCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// The capital recursion and its constraint.

// Consumption fixed at the output of the steady state binds the constraint
// whenever z < 0 and leaves it slack otherwise. The test redoes the recursion
// on the simulated shocks.
TEST(Simulate, ConstraintBindsExactlyWhenInvestmentWouldBeNegative) {
  Calibration cal;
  cal.delta = 0.1;
  cal.rho = 0.5;
  cal.sigma = 0.05;
  const model::ModelState ms = make_state(cal, {3, 30, 5, 1});
  const double c_policy = std::pow(ms.kstar, ms.alpha);
  const std::vector<double> par = constant_consumption(ms, c_policy);
  const double psi = std::exp(par[0]) * ms.beta;

  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  const Results r = run(ms, par, rng, p);
  ASSERT_EQ(r.valid_paths, 3);

  int binding = 0, slack = 0;
  double k = ms.kstar;
  ASSERT_EQ(p.ksim[0], k);
  for (int t = 0; t < ms.ntot; ++t) {
    const double y = std::exp(p.zsim[t]) * std::pow(k, ms.alpha);
    const double kept = (1.0 - ms.delta) * k;
    const double c = std::pow(psi, -1.0 / ms.eta);
    if (y + kept - c < kept) {
      ++binding;
      EXPECT_EQ(p.csim[t], y) << t;  // all output consumed
      EXPECT_EQ(p.ksim[t + 1], kept) << t;
      EXPECT_DOUBLE_EQ(p.musim[t], std::pow(y, -ms.eta) - psi) << t;
      EXPECT_GT(p.musim[t], 0.0) << t;
      k = kept;
    } else {
      ++slack;
      EXPECT_DOUBLE_EQ(p.csim[t], c) << t;
      EXPECT_DOUBLE_EQ(p.ksim[t + 1], y + kept - c) << t;
      EXPECT_EQ(p.musim[t], 0.0) << t;
      k = y + kept - c;
    }
  }
  EXPECT_GT(binding, 0);
  EXPECT_GT(slack, 0);
}

// Consumption c = scale c* (k / k*)^elasticity, c* the steady state's.
struct DriftCase {
  const char* name;
  double scale, elasticity;
  int below, above;  // expected capital bound counts per path
};

class SimulateCapitalDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(SimulateCapitalDrift, CountsPathsLeavingTheCapitalDomain) {
  const DriftCase d = GetParam();
  Calibration cal;
  cal.delta = 0.1;
  const model::ModelState ms = make_state(cal, {6, 150, 20, 1});
  const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
  // ln psi = -eta ln c; P = ln psi - ln beta.
  const double a0 =
      -ms.eta * (std::log(d.scale * cstar) - d.elasticity * std::log(ms.kstar)) - std::log(ms.beta);
  const Results r = run(ms, log_linear(ms, a0, 0.0, -ms.eta * d.elasticity));
  EXPECT_EQ(r.valid_paths, 6);
  EXPECT_EQ(r.k_below, d.below * 6);
  EXPECT_EQ(r.k_above, d.above * 6);
}

INSTANTIATE_TEST_SUITE_P(Policies, SimulateCapitalDrift,
                         ::testing::Values(DriftCase{"StableAroundTheSteadyState", 1.0, 0.6, 0, 0},
                                           DriftCase{"ConsumingTooLittleAccumulates", 0.5, 0.0, 0, 1},
                                           DriftCase{"ConsumingTooMuchRunsDown", 3.0, 0.0, 1, 0}),
                         [](const ::testing::TestParamInfo<DriftCase>& i) {
                           return std::string(i.param.name);
                         });

// ---------------------------------------------------------------------------
// Bound counts: strict comparisons over the whole path.

TEST(Simulate, ValuesEqualToABoundAreNotCounted) {
  Calibration cal;
  cal.delta = 0.1;
  // Consumption a little above or below the steady state's: capital runs
  // down or builds up without binding, so one of its extremes is k(T+1).
  for (const double scale : {1.05, 0.95}) {
    SCOPED_TRACE(scale);
    model::ModelState ms = make_state(cal, {1, 50, 10, 1});
    const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
    const std::vector<double> par = constant_consumption(ms, scale * cstar);
    numlib::RandomStream rng(kSeed);
    SimPaths p(ms);
    run(ms, par, rng, p);
    const double zlo = lowest(p.zsim), zhi = highest(p.zsim);
    const double klo = lowest(p.ksim), khi = highest(p.ksim);
    ASSERT_LT(zlo, 0.0);
    ASSERT_GT(zhi, 0.0);
    ASSERT_TRUE(p.ksim.back() == klo || p.ksim.back() == khi);

    // Bounds that sit exactly on the extremes count nothing; one step inside
    // counts the path. The policy reads chebbox, not these bounds.
    struct Case {
      double zmin, zmax, kmin, kmax;
      int expected[4];  // z below, k below, z above, k above
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {zlo, zhi, klo, khi, {0, 0, 0, 0}},
        {std::nextafter(zlo, 0.0), zhi, klo, khi, {1, 0, 0, 0}},
        {zlo, std::nextafter(zhi, 0.0), klo, khi, {0, 0, 1, 0}},
        {zlo, zhi, std::nextafter(klo, inf), khi, {0, 1, 0, 0}},
        {zlo, zhi, klo, std::nextafter(khi, 0.0), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
      ms.zmin = c.zmin;
      ms.zmax = c.zmax;
      ms.kmin = c.kmin;
      ms.kmax = c.kmax;
      const Results r = run(ms, par);
      const int counted[4] = {r.z_below, r.k_below, r.z_above, r.k_above};
      for (int i = 0; i < 4; ++i) EXPECT_EQ(counted[i], c.expected[i]) << i;
    }
  }
}

// ---------------------------------------------------------------------------
// Policy failures abandon the path.

struct FailureCase {
  const char* name;
  double a0, az;  // P = a0 + az z / zmax; a NaN a0 makes every value NaN
};

class SimulatePolicyFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SimulatePolicyFailure, AbandonsEveryPathButKeepsItsShockCounts) {
  const FailureCase f = GetParam();
  Calibration cal;
  cal.size = 1.0;
  const model::ModelState ms = make_state(cal, {8, 60, 10, 1});
  const std::vector<double> par = log_linear(ms, f.a0, f.az / ms.zmax, 0.0);
  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  const Results r = run(ms, par, rng, p);

  numlib::RandomStream ref(kSeed);
  int z_below = 0, z_above = 0;
  for (int i = 0; i < ms.nofs; ++i) {
    const std::vector<double> z = shock_path(ms, ref);
    z_below += lowest(z) < ms.zmin;
    z_above += highest(z) > ms.zmax;
  }
  EXPECT_EQ(r.lower_tail, 0);
  EXPECT_EQ(r.upper_tail, 0);
  EXPECT_EQ(r.valid_paths, 0);
  EXPECT_EQ(r.z_below, z_below);
  EXPECT_EQ(r.z_above, z_above);
  EXPECT_GT(z_below + z_above, 0);
  EXPECT_EQ(r.k_below, 0);
  EXPECT_EQ(r.k_above, 0);
  for (double s : deviations(r)) EXPECT_TRUE(std::isnan(s));
  EXPECT_EQ(rng.RNGET(), ref.RNGET());  // abandoned paths still drew their numbers
}

INSTANTIATE_TEST_SUITE_P(
    Policies, SimulatePolicyFailure,
    ::testing::Values(FailureCase{"NaNCoefficient", kNaN, 0.0},
                      // Fine at z(1) = 0; P passes 700 (or underflows) once |z| > 0.7 of the domain.
                      FailureCase{"OverflowAfterSomePeriods", 0.0, 1000.0}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST(Simulate, AbandonedPathKeepsThePeriodsBeforeTheFailure) {
  Calibration cal;
  cal.size = 1.0;
  const model::ModelState ms = make_state(cal, {1, 60, 10, 1});
  const double az = 1000.0 / ms.zmax;  // P = 1000 z / zmax
  const std::vector<double> par = log_linear(ms, 0.0, az, 0.0);
  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  for (double& c : p.csim) c = -1.0;  // marks periods never reached
  const Results r = run(ms, par, rng, p);
  ASSERT_EQ(r.valid_paths, 0);
  // The policy fails where P > 700 or beta e^P underflows to zero.
  auto fails = [&](double z) { return az * z > 700.0 || std::exp(az * z) * ms.beta <= 0.0; };
  int reached = 0;
  while (reached < ms.ntot && !fails(p.zsim[reached])) ++reached;
  ASSERT_GT(reached, 1);
  ASSERT_LT(reached, ms.ntot);
  for (int t = 0; t < reached; ++t) EXPECT_GT(p.csim[t], 0.0) << t;
  for (int t = reached; t < ms.ntot; ++t) EXPECT_EQ(p.csim[t], -1.0) << t;
}

// A stable policy, c = c* (k/k*)^0.6 e^(0.5 z), plus 0.01 T_40(z~): a ripple
// inside the z domain that passes 700 once |z~| > 1.05, so the paths that
// wander that far out fail and the others are ordinary.
struct RippledPolicy {
  model::ModelState ms;
  std::vector<double> par;
};
RippledPolicy rippled_policy() {
  Calibration cal;
  cal.size = 1.0;
  cal.rho = 0.9;
  cal.delta = 0.1;
  RippledPolicy r{make_state(cal, {40, 20, 5, 1}, false, 41), {}};
  const model::ModelState& ms = r.ms;
  const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
  const double a0 = -ms.eta * (std::log(cstar) - 0.6 * std::log(ms.kstar)) - std::log(ms.beta);
  r.par = log_linear(ms, a0, -0.5 * ms.eta, -0.6 * ms.eta);
  r.par[static_cast<std::size_t>(40 * ms.degree2)] = 0.01;
  return r;
}

// The averages run over the valid paths: replaying each path alone (each
// draws T numbers, so a shared stream reproduces them) gives the terms, and
// the statistic of each replayed path its tail.
TEST(Simulate, StandardDeviationsAverageOverValidPathsOnly) {
  const RippledPolicy rp = rippled_policy();
  const model::ModelState& ms = rp.ms;
  const std::vector<double>& par = rp.par;
  const Results all = run(ms, par);
  ASSERT_GT(all.valid_paths, 0);
  ASSERT_LT(all.valid_paths, ms.nofs);

  model::ModelState one = ms;
  one.nofs = 1;
  numlib::RandomStream rng(kSeed);
  SimPaths p(one);
  numlib::ErrorState err;
  double sum[3] = {0.0, 0.0, 0.0};
  int valid = 0, lower = 0, upper = 0;
  for (int i = 0; i < ms.nofs; ++i) {
    const Results r = run(one, par, rng, p);
    if (r.valid_paths == 0) continue;
    ++valid;
    for (int j = 0; j < 3; ++j) sum[j] += deviations(r)[j];
    double dm = 0.0;
    double crit[2] = {0.025, 0.975};
    DMSTAT(one, p, err, dm, crit);
    lower += dm < crit[0];
    upper += dm > crit[1];
  }
  EXPECT_EQ(all.valid_paths, valid);
  EXPECT_EQ(all.paths, ms.nofs);
  EXPECT_EQ(all.abandoned, ms.nofs - valid);
  EXPECT_EQ(all.lower_tail, lower);
  EXPECT_EQ(all.upper_tail, upper);
  EXPECT_GT(lower + upper, 0);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(deviations(all)[j], sum[j] / valid, 1e-12 * sum[j] / valid) << j;
}

// An observer sees each valid path once, completed, and changes nothing:
// the summary and the random stream afterwards are those of a run without it.
TEST(Simulate, ObserverSeesEveryValidPathAndChangesNothing) {
  const RippledPolicy rp = rippled_policy();  // some paths fail, the others are ordinary
  const model::ModelState& ms = rp.ms;
  const std::vector<double>& par = rp.par;

  struct Recorder final : PathObserver {
    int paths = 0;
    bool all_complete = true;
    void completed(const SimPaths& p) override {
      ++paths;
      for (double c : p.csim) all_complete = all_complete && c > 0.0;
    }
  } recorder;
  numlib::RandomStream with(kSeed), without(kSeed);
  SimPaths p1(ms), p2(ms);
  numlib::ErrorState err;
  std::ostringstream warnings;
  err.set_stream(&warnings);
  const Results a = SIMULATE(ms, par.data(), with, err, p1, &recorder);
  const Results b = SIMULATE(ms, par.data(), without, err, p2);
  ASSERT_GT(a.abandoned, 0);
  EXPECT_EQ(recorder.paths, a.valid_paths);
  EXPECT_TRUE(recorder.all_complete);
  EXPECT_EQ(with.RNGET(), without.RNGET());
  EXPECT_EQ(a.valid_paths, b.valid_paths);
  EXPECT_EQ(a.lower_tail, b.lower_tail);
  EXPECT_EQ(a.upper_tail, b.upper_tail);
  EXPECT_EQ(a.k_above + a.k_below, b.k_above + b.k_below);
  EXPECT_EQ(deviations(a), deviations(b));
}

// The records hold each path at its index: the statistic DMSTAT gives the
// path replayed alone, and the windows of the first paths; with them the
// summary, the last path and the random stream are exactly as without.
TEST(Simulate, PathRecordsHoldEachPathAndChangeNothing) {
  const RippledPolicy rp = rippled_policy();
  const model::ModelState& ms = rp.ms;
  const std::vector<double>& par = rp.par;
  numlib::RandomStream plain_rng(kSeed), rng(kSeed);
  SimPaths plain_paths(ms), paths(ms);
  const Results plain = run(ms, par, plain_rng, plain_paths);
  PathRecords rec(ms, 3);
  numlib::ErrorState err;
  std::ostringstream warnings;
  err.set_stream(&warnings);
  const Results r = SIMULATE(ms, par.data(), rng, err, paths, nullptr, &rec);
  const auto fields = [](const Results& x) {
    return std::tuple(x.paths, x.valid_paths, x.abandoned, x.lower_tail, x.upper_tail, x.z_below, x.z_above,
                      x.k_below, x.k_above, x.sd_consumption, x.sd_capital, x.sd_shock);
  };
  EXPECT_EQ(fields(plain), fields(r));
  EXPECT_EQ(plain_paths.csim, paths.csim);
  EXPECT_EQ(plain_rng.RNGET(), rng.RNGET());

  model::ModelState one = ms;
  one.nofs = 1;
  numlib::RandomStream replay(kSeed);
  SimPaths p(one);
  int valid = 0, lower = 0, upper = 0, abandoned_kept = 0;
  const int window = ms.ta + ms.lags - 1;
  for (int i = 0; i < ms.nofs; ++i) {
    SCOPED_TRACE(i);
    const Results alone = run(one, par, replay, p);
    ASSERT_EQ(rec.valid[i], alone.valid_paths);
    if (i < rec.kept) {
      for (int t = 0; t < ms.nobs; ++t) {
        const double c = rec.consumption[i * ms.nobs + t], k = rec.capital[i * ms.nobs + t];
        if (alone.valid_paths == 0) {
          EXPECT_TRUE(std::isnan(c) && std::isnan(k));
        } else {
          EXPECT_EQ(c, p.csim[window + t]);
          EXPECT_EQ(k, p.ksim[window + t]);
        }
      }
      abandoned_kept += alone.valid_paths == 0;
    }
    if (alone.valid_paths == 0) {
      EXPECT_TRUE(std::isnan(rec.dm[i]));
      continue;
    }
    ++valid;
    double dm = 0.0;
    double crit[2] = {kDmTails[0], kDmTails[1]};
    DMSTAT(one, p, err, dm, crit);
    EXPECT_EQ(rec.dm[i], dm);
    lower += rec.dm[i] < crit[0];
    upper += rec.dm[i] > crit[1];
  }
  EXPECT_EQ(valid, r.valid_paths);
  EXPECT_EQ(lower, r.lower_tail);
  EXPECT_EQ(upper, r.upper_tail);
  EXPECT_EQ(rec.kept, 3);
  EXPECT_GT(abandoned_kept, 0);  // an abandoned path among the kept windows stays NaN

  PathRecords wrong(one, 3);
  EXPECT_THROW(SIMULATE(ms, par.data(), rng, err, paths, nullptr, &wrong), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// The Markov-chain shock.

model::ModelState markov_state(int nz, double grid_width) {
  model::ModelState ms = make_state(Calibration{}, {4, 40, 5, 2});
  ms.mca = true;
  ms.nz = nz;
  ms.zgrid.assign(static_cast<std::size_t>(nz), 0.0);
  ms.ptrans.assign(static_cast<std::size_t>(nz) * nz, 0.0);
  toolbox::MARKOVAR(grid_width, nz, ms.rho, ms.sigma, ms.zgrid.data(), ms.ptrans.data());
  return ms;
}

struct StartCase {
  int nz, state;
};

class SimulateMarkovStart : public ::testing::TestWithParam<StartCase> {};

// The chain starts in state nz div 2; a grid twice as wide as the domain
// leaves it, yet the shock bounds are not tested for the chain.
TEST_P(SimulateMarkovStart, StartsInTheLowerMiddleStateAndCountsNoShockBounds) {
  const StartCase s = GetParam();
  const model::ModelState ms = markov_state(s.nz, 2.0 * Calibration{}.size);
  ASSERT_LT(ms.zgrid.front(), ms.zmin);
  const std::vector<double> par = constant_consumption(ms, 2.0);  // psi regardless of z
  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  const Results r = run(ms, par, rng, p);
  EXPECT_EQ(p.zsim[0], ms.zgrid[static_cast<std::size_t>(s.state - 1)]);
  bool on_grid = true;
  for (double z : p.zsim) {
    bool found = false;
    for (double g : ms.zgrid) found = found || z == g;
    on_grid = on_grid && found;
  }
  EXPECT_TRUE(on_grid);
  EXPECT_EQ(r.z_below, 0);
  EXPECT_EQ(r.z_above, 0);
  EXPECT_EQ(r.valid_paths, ms.nofs);

  numlib::RandomStream ref(kSeed);  // T uniforms per path
  std::vector<double> u(static_cast<std::size_t>(ms.ntot));
  for (int i = 0; i < ms.nofs; ++i) ref.DRNUN(ms.ntot, u.data());
  EXPECT_EQ(rng.RNGET(), ref.RNGET());
}

INSTANTIATE_TEST_SUITE_P(States, SimulateMarkovStart,
                         ::testing::Values(StartCase{2, 1}, StartCase{4, 2}, StartCase{5, 2},
                                           StartCase{9, 4}));

// A chain that never leaves its state makes the shock lags collinear with the
// constant: every DM matrix is singular. The paths stay valid, fall in
// neither tail, and nothing is printed.
TEST(Simulate, ChainStuckInItsStateGivesValidPathsInNeitherTail) {
  model::ModelState ms = markov_state(5, 3.0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) ms.ptrans[static_cast<std::size_t>(j) * 5 + i] = i == j ? 1.0 : 0.0;
  const model::ModelState& cms = ms;
  Calibration cal;
  const double ab = cal.alpha * cal.beta;
  const std::vector<double> par = log_linear(cms, -std::log(1.0 - ab) - std::log(cal.beta), -1.0, -cal.alpha);
  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  numlib::ErrorState err;
  Results r;
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(r = SIMULATE(ms, par.data(), rng, err, p));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (double z : p.zsim) EXPECT_EQ(z, ms.zgrid[1]);
  EXPECT_EQ(r.valid_paths, ms.nofs);
  EXPECT_EQ(r.lower_tail, 0);
  EXPECT_EQ(r.upper_tail, 0);
  EXPECT_EQ(r.sd_shock, 0.0);
  EXPECT_TRUE(std::isfinite(r.sd_consumption));
}

// ---------------------------------------------------------------------------
// Settings the driver rejects: SIMULATE stays inside its arrays.

struct DegenerateCase {
  const char* name;
  Window w;
  bool mca;
  int nz;
};

class SimulateDegenerate : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(SimulateDegenerate, RunsNoPathAndDrawsNothing) {
  const DegenerateCase d = GetParam();
  model::ModelState ms = make_state(Calibration{}, d.w);
  ms.mca = d.mca;
  ms.nz = d.nz;
  ms.zgrid.assign(static_cast<std::size_t>(d.nz), 0.0);
  ms.ptrans.assign(static_cast<std::size_t>(d.nz * d.nz), 1.0);
  numlib::RandomStream rng(kSeed);
  SimPaths p(ms);
  const Results r = run(ms, constant_consumption(ms, 2.0), rng, p);
  for (int t : {r.lower_tail, r.upper_tail, r.valid_paths}) EXPECT_EQ(t, 0);
  for (int o : {r.z_below, r.k_below, r.z_above, r.k_above}) EXPECT_EQ(o, 0);
  for (double s : deviations(r)) EXPECT_TRUE(std::isnan(s));
  EXPECT_EQ(rng.RNGET(), kSeed);
}

INSTANTIATE_TEST_SUITE_P(Settings, SimulateDegenerate,
                         ::testing::Values(DegenerateCase{"NoPaths", {0, 20, 5, 1}, false, 0},
                                           DegenerateCase{"NegativePathCount", {-3, 20, 5, 1}, false, 0},
                                           DegenerateCase{"NoObservations", {3, 0, 5, 1}, false, 0},
                                           DegenerateCase{"NoDiscardedPeriod", {3, 20, 0, 0}, false, 0},
                                           DegenerateCase{"NegativeLags", {3, 20, 5, -1}, false, 0},
                                           DegenerateCase{"ChainOfOneState", {3, 20, 5, 1}, true, 1}),
                         [](const ::testing::TestParamInfo<DegenerateCase>& i) {
                           return std::string(i.param.name);
                         });

// One observation: the paths run, the moments of one value are not numbers.
TEST(Simulate, SingleObservationGivesValidPathsWithoutMoments) {
  const model::ModelState ms = make_state(Calibration{}, {3, 1, 5, 0});
  const Results r = run(ms, constant_consumption(ms, 2.0));
  EXPECT_EQ(r.valid_paths, 3);
  for (double s : deviations(r)) EXPECT_TRUE(std::isnan(s));
}

}  // namespace
}  // namespace torvale::simulation

namespace torvale::simulation {
namespace {

// ---------------------------------------------------------------------------
// Paths spread over threads: the same summary to the bit, the same stream
// afterwards, the last path in the caller's arrays and the library's
// messages in path order, with more paths than are drawn together.

struct ThreadsCase {
  const char* name;
  bool mca;
  bool shuffled = false;  // option 4, which the threads cannot skip ahead in
};

class SimulateOnThreads : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(SimulateOnThreads, GiveTheSerialSummaryStreamLastPathAndMessages) {
  Calibration cal;
  cal.size = 1.0;
  cal.rho = 0.9;
  cal.delta = 0.1;
  model::ModelState ms = make_state(cal, {600, 12, 5, 1}, false, 41);
  if (GetParam().mca) {
    ms.mca = true;
    ms.nz = 3;
    ms.zgrid.assign(3, 0.0);
    ms.ptrans.assign(9, 0.0);
    toolbox::MARKOVAR(1.0, 3, ms.rho, ms.sigma, ms.zgrid.data(), ms.ptrans.data());
  }
  // The policy of StandardDeviationsAverageOverValidPathsOnly: paths that
  // wander far out fail; short windows make some DM matrices singular or
  // ill-conditioned.
  const double cstar = std::pow(ms.kstar, ms.alpha) - ms.delta * ms.kstar;
  const double a0 = -ms.eta * (std::log(cstar) - 0.6 * std::log(ms.kstar)) - std::log(ms.beta);
  std::vector<double> par = log_linear(ms, a0, -0.5 * ms.eta, -0.6 * ms.eta);
  par[static_cast<std::size_t>(40 * ms.degree2)] = 0.01;

  const auto on = [&](auto rng, int threads, SimPaths& p, std::string& messages, std::int32_t& stream) {
    numlib::ErrorState err;
    std::ostringstream out;
    err.set_stream(&out);
    const Results r = threads == 0 ? SIMULATE(ms, par.data(), rng, err, p)
                                   : SIMULATE(ms, par.data(), rng, err, p, toolbox::Team(threads, toolbox::Team::Load::ignored));
    messages = out.str();
    stream = rng.RNGET();
    return r;
  };
  auto simulate = [&](int threads, SimPaths& p, std::string& messages, std::int32_t& stream) {
    return GetParam().shuffled ? on(numlib::ShuffledStream(kSeed), threads, p, messages, stream)
                               : on(numlib::RandomStream(kSeed), threads, p, messages, stream);
  };
  SimPaths p1(ms);
  std::string m1;
  std::int32_t s1 = 0;
  const Results r1 = simulate(0, p1, m1, s1);
  ASSERT_GT(r1.valid_paths, 0);
  EXPECT_GT(r1.abandoned + r1.lower_tail + r1.upper_tail, 0);
  EXPECT_NE(m1.find("WARNING"), std::string::npos);
  for (const int threads : {1, 2, 7}) {
    SimPaths p(ms);
    std::string m;
    std::int32_t s = 0;
    const Results r = simulate(threads, p, m, s);
    const std::array<int, 9> counts = {r.paths,   r.valid_paths, r.abandoned, r.lower_tail, r.upper_tail,
                                       r.z_below, r.z_above,     r.k_below,   r.k_above};
    EXPECT_EQ(counts, (std::array<int, 9>{r1.paths, r1.valid_paths, r1.abandoned, r1.lower_tail,
                                          r1.upper_tail, r1.z_below, r1.z_above, r1.k_below, r1.k_above}))
        << threads;
    for (int j = 0; j < 3; ++j)
      EXPECT_EQ(std::memcmp(&deviations(r)[j], &deviations(r1)[j], sizeof(double)), 0) << threads << " " << j;
    EXPECT_EQ(s, s1);
    EXPECT_EQ(m, m1);
    if (r1.abandoned == 0 || threads == 1) {
      EXPECT_EQ(p.zsim, p1.zsim);
      EXPECT_EQ(p.ksim, p1.ksim);
      EXPECT_EQ(p.csim, p1.csim);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shocks, SimulateOnThreads,
                         ::testing::Values(ThreadsCase{"Normal", false}, ThreadsCase{"Markov", true},
                                           ThreadsCase{"NormalShuffled", false, true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace torvale::simulation
