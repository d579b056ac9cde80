#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "model/policy.hpp"
#include "support/calibration.hpp"
#include "support/reference_forms.hpp"

namespace torvale::model {
namespace {

using testing::complete_model;
using testing::tensor_model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> unit(int n, int pos) {
  std::vector<double> a(static_cast<std::size_t>(n), 0.0);
  a[static_cast<std::size_t>(pos)] = 1.0;
  return a;
}

std::vector<double> random_coefficients(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  std::vector<double> a(static_cast<std::size_t>(n));
  for (double& v : a) v = u(gen);
  return a;
}

double T(int m, double x) { return m == 0 ? 1.0 : m == 1 ? x : 2.0 * x * T(m - 1, x) - T(m - 2, x); }

// With a coefficient vector that selects T1(z~) or T1(k~), log(psi/beta) is the
// mapped state itself: the box ends go to -1 and +1 exactly, and states
// outside the box are extrapolated, not clamped.
TEST(Policy, MapsTheBoxOntoMinusOnePlusOneWithoutClamping) {
  const ModelState cm = complete_model(1);
  const ModelState tm = tensor_model(2, 2);
  struct Case {
    const char* what;
    double z, k, zt, kt;
  };
  const double ks = cm.kstar;
  const double z0 = 0.01;
  const double kt_at_4kstar = std::log(4.0 / 0.2) * 2.0 / std::log(2.0 / 0.2) - 1.0;
  const double zt0 = (z0 - cm.zmin) * 2.0 / (cm.zmax - cm.zmin) - 1.0;
  const Case cases[] = {
      {"lower corner", cm.zmin, cm.kmin, -1.0, -1.0},
      {"upper corner", cm.zmax, cm.kmax, 1.0, 1.0},
      {"beyond zmax, beyond kmax", 2.0 * cm.zmax, 4.0 * ks, 2.0, kt_at_4kstar},
      {"below kmin", z0, 0.02 * ks, zt0, std::log(0.1) * 2.0 / std::log(10.0) - 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool flag = true;
    // Complete layout: T0T0, T1(z)T0, T0T1(k). Tensor layout: T0T0, T0T1(k), T1(z)T0, T1T1.
    const double zc = std::log(GETPSI1(cm, unit(3, 1).data(), c.z, c.k, flag) / cm.beta);
    const double kc = std::log(GETPSI1(cm, unit(3, 2).data(), c.z, c.k, flag) / cm.beta);
    const double zt = std::log(GETPSI2(tm, unit(4, 2).data(), c.z, c.k, flag) / tm.beta);
    const double kt = std::log(GETPSI2(tm, unit(4, 1).data(), c.z, c.k, flag) / tm.beta);
    EXPECT_FALSE(flag);
    EXPECT_NEAR(zc, c.zt, 1e-13);
    EXPECT_NEAR(kc, c.kt, 1e-13);
    EXPECT_NEAR(zt, c.zt, 1e-13);
    EXPECT_NEAR(kt, c.kt, 1e-13);
  }
  // At the box ends the mapped values are exact.
  bool flag = false;
  EXPECT_EQ(GETPSI1(cm, unit(3, 1).data(), cm.zmax, cm.kstar, flag), std::exp(1.0) * cm.beta);
  EXPECT_EQ(GETPSI2(tm, unit(4, 1).data(), 0.0, tm.kmin, flag), std::exp(-1.0) * tm.beta);
}

// The two layouts run in opposite directions: complete is ln k-major, tensor z-major.
TEST(Policy, CoefficientPositionsFollowEachLayout) {
  const double z = 0.013, k = 20.0;
  struct Term {
    int p, q;  // power of z~, power of k~
  };
  const ModelState cm = complete_model(2);
  const Term complete_terms[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
  const ModelState tm = tensor_model(2, 3);
  const Term tensor_terms[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}};
  const double* b = cm.chebbox;
  const double zt = (z - b[0]) * 2.0 / (b[2] - b[0]) - 1.0;
  const double kt = (std::log(k) - b[1]) * 2.0 / (b[3] - b[1]) - 1.0;
  bool flag = false;
  for (int pos = 0; pos < 6; ++pos) {
    SCOPED_TRACE(pos + 1);
    const Term c = complete_terms[pos], t = tensor_terms[pos];
    EXPECT_NEAR(std::log(GETPSI1(cm, unit(6, pos).data(), z, k, flag) / cm.beta), T(c.p, zt) * T(c.q, kt),
                1e-14);
    EXPECT_NEAR(std::log(GETPSI2(tm, unit(6, pos).data(), z, k, flag) / tm.beta), T(t.p, zt) * T(t.q, kt),
                1e-14);
  }
}

// GETPSI2 reads the vector in place; it must give the very double that
// CHEBEVAL3 gives on the copied matrix A(i,j) = a((i-1)*degree2 + j).
TEST(Policy, AgreesBitForBitWithTheEvaluationRoutines) {
  const double states[][2] = {{0.0, 37.0}, {-0.04, 8.0}, {0.05, 70.0}, {0.08, 90.0}};
  const int tensors[][2] = {{2, 2}, {3, 5}, {6, 6}, {7, 2}};
  for (const auto& d : tensors) {
    const ModelState ms = tensor_model(d[0], d[1]);
    const std::vector<double> a = random_coefficients(ms.ncoef, 7u + static_cast<unsigned>(ms.ncoef));
    std::vector<double> A(a.size());
    for (int i = 0; i < d[0]; ++i)
      for (int j = 0; j < d[1]; ++j)
        A[static_cast<std::size_t>(j * d[0] + i)] = a[static_cast<std::size_t>(i * d[1] + j)];
    for (const auto& s : states) {
      const double x[2] = {s[0], std::log(s[1])};
      bool flag = true;
      EXPECT_EQ(GETPSI2(ms, a.data(), s[0], s[1], flag),
                std::exp(toolbox::CHEBEVAL3(A.data(), d, x, ms.chebbox)) * ms.beta)
          << d[0] << "x" << d[1];
      EXPECT_FALSE(flag);
    }
  }
  for (int degree : {1, 2, 5}) {
    const ModelState ms = complete_model(degree);
    const std::vector<double> a = random_coefficients(ms.ncoef, 11u + static_cast<unsigned>(degree));
    for (const auto& s : states) {
      const double x[2] = {s[0], std::log(s[1])};
      bool flag = true;
      EXPECT_EQ(GETPSI1(ms, a.data(), s[0], s[1], flag),
                std::exp(toolbox::CHEBEVAL2(a.data(), degree, x, ms.chebbox)) * ms.beta)
          << "degree " << degree;
      EXPECT_FALSE(flag);
    }
  }
}

// The first coefficient alone sets P everywhere. The flag is cleared on entry,
// set by the two tests, and a NaN polynomial passes both with the flag clear.
TEST(Policy, FailureSignals) {
  struct Case {
    double a0;
    bool nan, flag;
  };
  const Case cases[] = {
      {0.0, false, false},    // psi = beta
      {700.0, false, false},  // the cap is strict
      {701.0, true, true},    // above the cap
      {-800.0, true, true},   // exp underflows to zero
      {kNaN, true, false},    // NaN fails neither test
  };
  const ModelState cm = complete_model(2);
  const ModelState tm = tensor_model(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a0);
    std::vector<double> a(6, 0.0);
    a[0] = c.a0;
    for (double z : {0.0, cm.zmax, 3.0 * cm.zmin}) {
      for (double k : {cm.kstar, 0.01 * cm.kstar}) {
        bool f1 = !c.flag, f2 = !c.flag;  // start from the opposite of what must come out
        const double v1 = GETPSI1(cm, a.data(), z, k, f1);
        const double v2 = GETPSI2(tm, a.data(), z, k, f2);
        EXPECT_EQ(f1, c.flag);
        EXPECT_EQ(f2, c.flag);
        EXPECT_EQ(std::isnan(v1), c.nan);
        EXPECT_EQ(std::isnan(v2), c.nan);
        if (!c.nan) {
          EXPECT_EQ(v1, std::exp(c.a0) * cm.beta);
          EXPECT_EQ(v2, std::exp(c.a0) * tm.beta);
        }
      }
    }
  }
}

// The policy along z at a fixed k gives GETPSI's double and flag at every z,
// in both bases, through the failure signals, and beyond the stack table.
TEST(Policy, PolicyAtFixedCapitalMatchesGetpsi) {
  const ModelState models[] = {complete_model(1),  complete_model(4),    tensor_model(2, 3),
                               tensor_model(6, 6), tensor_model(2, 300), complete_model(260)};
  for (const ModelState& ms : models) {
    SCOPED_TRACE(ms.ncoef);
    std::vector<double> a = random_coefficients(ms.ncoef, 3u);
    for (double a0 : {0.2, 700.5, -745.0, kNaN}) {
      a[0] = a0;
      for (double k : {ms.kmin, 0.8 * ms.kstar, 3.0 * ms.kmax}) {
        const PolicyAtK at_k(ms, a.data(), k);
        for (double z : {ms.zmin, -0.01, 0.0, 0.6 * ms.zmax, 2.0 * ms.zmax}) {
          bool f1 = false, f2 = true;
          const double expected = GETPSI(ms, a.data(), z, k, f1);
          const double got = at_k(z, f2);
          if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got));
          } else {
            EXPECT_EQ(got, expected);
          }
          EXPECT_EQ(f2, f1);
        }
      }
    }
  }
}

TEST(Policy, GetpsiDispatchesOnTheBasis) {
  ModelState ms = complete_model(1);
  const std::vector<double> a = {0.1, 0.2, 0.3, 0.4};
  bool flag = false;
  const double complete_value = GETPSI1(ms, a.data(), 0.01, 30.0, flag);
  EXPECT_EQ(GETPSI(ms, a.data(), 0.01, 30.0, flag), complete_value);
  ms.complete = false;
  ms.degree1 = ms.degree2 = 2;
  const double tensor_value = GETPSI2(ms, a.data(), 0.01, 30.0, flag);
  ASSERT_NE(tensor_value, complete_value);
  EXPECT_EQ(GETPSI(ms, a.data(), 0.01, 30.0, flag), tensor_value);
}

}  // namespace
}  // namespace torvale::model
