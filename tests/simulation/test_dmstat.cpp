// The Den Haan-Marcet statistic of one path, against a computation of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "model/model_state.hpp"
#include "numlib/errors.hpp"
#include "numlib/linear.hpp"
#include "numlib/random.hpp"
#include "simulation/dmstat.hpp"
#include "simulation/sim_paths.hpp"

namespace torvale::simulation {
namespace {

// A state with the window settings and the parameters the statistic reads.
model::ModelState window(int nobs, int ta, int lags) {
  model::ModelState ms;
  ms.alpha = 0.36;
  ms.beta = 0.99;
  ms.delta = 0.025;
  ms.eta = 2.0;
  ms.nobs = nobs;
  ms.ta = ta;
  ms.lags = lags;
  ms.ntot = nobs + ta + lags + 1;
  return ms;
}

// A made-up path with irregular instruments and a few binding periods; it
// need not satisfy the model, the statistic is a function of the arrays
// alone. (Sinusoids would not do: their lags are linearly dependent.)
SimPaths made_up_path(const model::ModelState& ms) {
  SimPaths p(ms);
  std::mt19937 gen(20240611);  // raw outputs are fixed by the standard
  auto uniform = [&gen] { return static_cast<double>(gen()) / 4294967296.0; };
  const int T = ms.ntot;
  for (int t = 1; t <= T; ++t) {
    p.zsim[t - 1] = 0.1 * (uniform() - 0.5);
    p.csim[t - 1] = 2.5 + 0.5 * uniform();
    p.musim[t - 1] = (t % 4 == 0) ? 0.01 * uniform() : 0.0;
  }
  for (int t = 1; t <= T + 1; ++t) p.ksim[t - 1] = 36.0 + 4.0 * uniform();
  return p;
}

// Gaussian elimination with partial pivoting on a dense row-major copy.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
  const std::size_t n = b.size();
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t piv = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[piv][col])) piv = r;
    std::swap(a[col], a[piv]);
    std::swap(b[col], b[piv]);
    for (std::size_t r = col + 1; r < n; ++r) {
      const double f = a[r][col] / a[col][col];
      for (std::size_t c = col; c < n; ++c) a[r][c] -= f * a[col][c];
      b[r] -= f * b[col];
    }
  }
  std::vector<double> x(n);
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t c = i + 1; c < n; ++c) s -= a[i][c] * x[c];
    x[i] = s / a[i][i];
  }
  return x;
}

struct Expected {
  std::vector<double> u;
  double dm;
};

// The statistic written out with 1-based periods: errors, instruments
// (1, c(t-1..t-lags), z(t-1..t-lags)), B = H'u, A = sum u^2 h h', B' A^-1 B.
Expected expected_statistic(const model::ModelState& ms, const SimPaths& p) {
  auto z = [&](int t) { return p.zsim[t - 1]; };
  auto k = [&](int t) { return p.ksim[t - 1]; };
  auto c = [&](int t) { return p.csim[t - 1]; };
  auto mu = [&](int t) { return p.musim[t - 1]; };
  const int m = 2 * ms.lags + 1;
  Expected e;
  std::vector<std::vector<double>> rows;
  for (int t = ms.ta + ms.lags; t <= ms.ta + ms.lags + ms.nobs - 1; ++t) {
    const double R = 1.0 - ms.delta + ms.alpha * std::exp(z(t + 1)) * std::pow(k(t + 1), ms.alpha - 1.0);
    e.u.push_back(ms.beta * std::pow(c(t + 1), -ms.eta) * R - (1.0 - ms.delta) * ms.beta * mu(t + 1) -
                  std::pow(c(t), -ms.eta) + mu(t));
    std::vector<double> h{1.0};
    for (int i = 1; i <= ms.lags; ++i) h.push_back(c(t - i));
    for (int i = 1; i <= ms.lags; ++i) h.push_back(z(t - i));
    rows.push_back(h);
  }
  std::vector<double> B(m, 0.0);
  std::vector<std::vector<double>> A(m, std::vector<double>(m, 0.0));
  for (std::size_t j = 0; j < rows.size(); ++j) {
    for (int i = 0; i < m; ++i) {
      B[i] += rows[j][i] * e.u[j];
      for (int l = 0; l < m; ++l) A[i][l] += e.u[j] * e.u[j] * rows[j][i] * rows[j][l];
    }
  }
  const std::vector<double> x = solve(A, B);
  e.dm = 0.0;
  for (int i = 0; i < m; ++i) e.dm += B[i] * x[i];
  return e;
}

struct WindowCase {
  int nobs, ta, lags;
};

class DmStatWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(DmStatWindow, MatchesTheStatisticWrittenOut) {
  const WindowCase w = GetParam();
  const model::ModelState ms = window(w.nobs, w.ta, w.lags);
  const SimPaths p = made_up_path(ms);
  numlib::ErrorState err;
  double dm = 0.0;
  double crit[2] = {0.025, 0.975};
  DMSTAT(ms, p, err, dm, crit);
  const Expected e = expected_statistic(ms, p);
  EXPECT_NEAR(dm, e.dm, 1e-9 * e.dm);
  EXPECT_EQ(err.ERRCODE(), 0);
  if (w.lags == 0) {  // one instrument, the constant: (sum u)^2 / sum u^2
    double su = 0.0, suu = 0.0;
    for (double u : e.u) {
      su += u;
      suu += u * u;
    }
    EXPECT_NEAR(dm, su * su / suu, 1e-12 * dm);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, DmStatWindow,
                         ::testing::Values(WindowCase{20, 1, 0}, WindowCase{20, 5, 0}, WindowCase{30, 1, 1},
                                           WindowCase{30, 2, 2}, WindowCase{40, 7, 2}, WindowCase{60, 3, 4}));

TEST(DmStat, WorkArraysSizedForAnotherStateAreRefitted) {
  const model::ModelState small = window(5, 1, 0);
  const model::ModelState ms = window(30, 2, 2);
  const SimPaths p = made_up_path(ms);
  numlib::ErrorState err;
  DmWork work(small);
  double dm = 0.0, alone = 0.0;
  double crit[2] = {0.025, 0.975}, crit_alone[2] = {0.025, 0.975};
  DMSTAT(ms, p, err, work, dm, crit);
  DMSTAT(ms, p, err, alone, crit_alone);
  EXPECT_EQ(dm, alone);  // same arithmetic, bit for bit
  EXPECT_EQ(work.m, 5);
  EXPECT_EQ(work.nobs, 30);
}

// Errors that nothing known at t predicts make the statistic chi-square with
// m degrees of freedom, so each 2.5 % tail catches about 50 of 2000 paths
// (binomial standard error 7). The paths are built so that R = 1 (k(t+1) =
// (alpha e^z(t+1))^(1/(1-alpha)), delta 1) and mu(t) turns u(t) into a
// normal error 3 e(t), drawn apart from the instruments (a scale other than
// one, so that a statistic missing its weights u^2 would show).
TEST(DmStat, UnpredictableErrorsFallInEachTailAboutTwoAndAHalfPercentOfTheTime) {
  model::ModelState ms = window(200, 3, 2);
  ms.alpha = 0.5;
  ms.beta = 1.0;
  ms.delta = 1.0;
  ms.eta = 1.0;
  const int T = ms.ntot;
  numlib::RandomStream rng(4242);
  numlib::ErrorState err;
  DmWork work(ms);
  SimPaths p(ms);
  std::vector<double> e(static_cast<std::size_t>(T)), uni(static_cast<std::size_t>(T));
  int lower = 0, upper = 0;
  constexpr int kPaths = 2000;
  for (int n = 0; n < kPaths; ++n) {
    rng.DRNNOR(T, p.zsim.data());
    rng.DRNUN(T, uni.data());
    rng.DRNNOR(T, e.data());
    for (int t = 0; t < T; ++t) {
      p.zsim[t] *= 0.1;
      p.csim[t] = 1.0 + uni[t];
      p.ksim[t] = std::pow(ms.alpha * std::exp(p.zsim[t]), 1.0 / (1.0 - ms.alpha));
    }
    p.ksim[T] = 1.0;
    for (int t = 0; t + 1 < T; ++t) p.musim[t] = 3.0 * e[t] - 1.0 / p.csim[t + 1] + 1.0 / p.csim[t];
    p.musim[T - 1] = 0.0;
    double dm = 0.0;
    double crit[2] = {0.025, 0.975};
    DMSTAT(ms, p, err, work, dm, crit);
    lower += dm < crit[0];
    upper += dm > crit[1];
  }
  EXPECT_NEAR(lower, 50, 4 * 7);
  EXPECT_NEAR(upper, 50, 4 * 7);
}

struct QuantileCase {
  int lags;
  double lower, upper;  // 2.5 % and 97.5 % quantiles
};

class DmStatCriticalValues : public ::testing::TestWithParam<QuantileCase> {};

// Chi-square quantiles for m = 2 lags + 1 degrees of freedom, from tables.
TEST_P(DmStatCriticalValues, AreChiSquareQuantilesForTheInstrumentCount) {
  const QuantileCase q = GetParam();
  const model::ModelState ms = window(20, 2, q.lags);
  const SimPaths p = made_up_path(ms);
  numlib::ErrorState err;
  double dm = 0.0;
  double crit[2] = {0.025, 0.975};
  DMSTAT(ms, p, err, dm, crit);
  EXPECT_NEAR(crit[0], q.lower, 1e-6 * q.lower);
  EXPECT_NEAR(crit[1], q.upper, 1e-6 * q.upper);
}

INSTANTIATE_TEST_SUITE_P(Table, DmStatCriticalValues,
                         ::testing::Values(QuantileCase{0, 0.000982069117, 5.02388619},
                                           QuantileCase{1, 0.215795283, 9.34840360},
                                           QuantileCase{2, 0.831211613, 12.8325020}));

// Paths whose A is exactly singular. With alpha 0.5, beta 1, delta 1, eta 1,
// k = 0.25 and z(t+1) = 0 the return R is exactly 1 and u(t) = 1/c(t+1) -
// 1/c(t) + mu(t); powers of two keep every product exact.
struct SingularCase {
  const char* name;
  int nobs, ta, lags;
  std::vector<double> z, c, mu;  // periods 1..T
};

model::ModelState exact_window(const SingularCase& s) {
  model::ModelState ms = window(s.nobs, s.ta, s.lags);
  ms.alpha = 0.5;
  ms.beta = 1.0;
  ms.delta = 1.0;
  ms.eta = 1.0;
  return ms;
}

SimPaths exact_path(const model::ModelState& ms, const SingularCase& s) {
  SimPaths p(ms);
  p.zsim = s.z;
  p.csim = s.c;
  p.musim = s.mu;
  p.ksim.assign(s.z.size() + 1, 0.25);
  return p;
}

class DmStatSingular : public ::testing::TestWithParam<SingularCase> {};

TEST_P(DmStatSingular, GivesNaNWithoutMessageOrStop) {
  const SingularCase& s = GetParam();
  const model::ModelState ms = exact_window(s);
  ASSERT_EQ(static_cast<int>(s.z.size()), ms.ntot);
  const SimPaths p = exact_path(ms, s);
  numlib::ErrorState err;  // default actions: a singular matrix prints and stops
  double dm = 0.0;
  double crit[2] = {0.025, 0.975};
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(DMSTAT(ms, p, err, dm, crit));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(std::isnan(dm));
  EXPECT_EQ(err.ERRCODE(), numlib::kErrSingular);
  // Both tail comparisons fail on NaN, and the critical values are still there.
  EXPECT_FALSE(dm < crit[0] || dm > crit[1]);
  EXPECT_GT(crit[0], 0.0);
  EXPECT_GT(crit[1], crit[0]);

  // The defaults are back: a singular matrix ends the run again.
  const double zero[1] = {0.0};
  double inv[1];
  std::ostringstream sink;
  err.set_stream(&sink);
  EXPECT_THROW(numlib::DLINRG(err, 1, zero, 1, inv, 1), numlib::FatalError);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DmStatSingular,
    ::testing::Values(
        // Every error is zero: A = 0.
        SingularCase{
            "AllErrorsZero", 4, 1, 1, {0, 0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0}},
        // One observation, three instruments: A = u^2 h h' has rank one.
        SingularCase{"FewerObservationsThanInstruments", 1, 1, 1, {4, 0, 0, 0}, {1, 2, 4, 1}, {0, 0, 0, 0}},
        // A shock that stays put (a Markov path that never leaves its state):
        // the two shock lags are the same column.
        SingularCase{"ConstantShockLags",
                     6,
                     1,
                     2,
                     std::vector<double>(10, -0.0123),
                     {2.0, 2.1, 2.3, 1.9, 2.2, 2.05, 1.95, 2.4, 2.15, 2.0},
                     std::vector<double>(10, 0.0)}),
    [](const ::testing::TestParamInfo<SingularCase>& i) { return std::string(i.param.name); });

TEST(DmStat, IllConditionedMatrixWarnsAndKeepsTheStatistic) {
  // The shock instrument differs from the constant by parts in 1e9.
  const model::ModelState ms = window(30, 1, 1);
  SimPaths p = made_up_path(ms);
  for (std::size_t t = 0; t < p.zsim.size(); ++t)
    p.zsim[t] = 1.0 + 1e-9 * std::sin(1.1 * static_cast<double>(t));
  numlib::ErrorState err;
  std::ostringstream messages;
  err.set_stream(&messages);
  double dm = 0.0;
  double crit[2] = {0.025, 0.975};
  EXPECT_NO_THROW(DMSTAT(ms, p, err, dm, crit));
  EXPECT_EQ(err.ERRCODE(), numlib::kErrIllConditioned);
  EXPECT_NE(messages.str().find("WARNING"), std::string::npos) << messages.str();
  EXPECT_NE(messages.str().find("DLINRG"), std::string::npos);
  EXPECT_TRUE(std::isfinite(dm));
}

TEST(DmStat, WindowOutsideThePathGivesNaN) {
  struct Case {
    int nobs, ta, lags;
  };
  for (const Case w : {Case{10, 0, 0}, Case{10, 1, -1}, Case{0, 1, 1}}) {
    const model::ModelState ms = window(w.nobs, w.ta, w.lags);
    SimPaths p(window(10, 1, 1));  // arrays large enough for every case
    p.csim.assign(p.csim.size(), 1.0);
    p.ksim.assign(p.ksim.size(), 1.0);
    numlib::ErrorState err;
    double dm = 0.0;
    double crit[2] = {0.025, 0.975};
    DMSTAT(ms, p, err, dm, crit);
    EXPECT_TRUE(std::isnan(dm)) << w.nobs << " " << w.ta << " " << w.lags;
  }
  // Arrays shorter than the window.
  const model::ModelState ms = window(30, 2, 2);
  const SimPaths short_path(window(10, 2, 2));
  numlib::ErrorState err;
  double dm = 0.0;
  double crit[2] = {0.025, 0.975};
  DMSTAT(ms, short_path, err, dm, crit);
  EXPECT_TRUE(std::isnan(dm));
}

}  // namespace
}  // namespace torvale::simulation
