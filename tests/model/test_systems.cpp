#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "model/policy.hpp"
#include "model/residual.hpp"
#include "model/systems.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"

namespace torvale::model {
namespace {

using testing::Calibration;
using testing::closed_form_policy;
using testing::complete_model;
using testing::log_full_depreciation;
using testing::tensor_model;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> some_coefficients(int n) {
  std::vector<double> a(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i)] = 0.03 * std::sin(1.7 * i + 0.4);
  a[0] = 0.6;
  return a;
}

std::vector<double> nodes(int m, double lo, double hi) {
  std::vector<double> v(static_cast<std::size_t>(m));
  collocation_nodes(m, lo, hi, v.data());
  return v;
}

TEST(Systems, CollocationNodesAreChebyshevZerosLargestFirst) {
  const double lo = -0.5, hi = 3.0, w = hi - lo;
  struct Case {
    int m;
    std::vector<double> expected;
  };
  const double c4 = std::cos(M_PI / 4.0), c6 = std::cos(M_PI / 6.0);
  const Case cases[] = {
      {1, {lo + 0.5 * w}},
      {2, {lo + (1.0 + c4) * 0.5 * w, lo + (1.0 - c4) * 0.5 * w}},
      {3, {lo + (1.0 + c6) * 0.5 * w, lo + 0.5 * w, lo + (1.0 - c6) * 0.5 * w}},
  };
  for (const Case& c : cases) {
    const std::vector<double> v = nodes(c.m, lo, hi);
    for (int i = 0; i < c.m; ++i)
      EXPECT_NEAR(v[static_cast<std::size_t>(i)], c.expected[static_cast<std::size_t>(i)], 1e-15)
          << c.m << " " << i;
  }
}

// Equation l of each system is RESID at the node pair the coefficient layout
// gives position l: complete d = 1 at (z1,k1), (z2,k1), (z1,k2); tensor 2x3 z
// outer, k inner.
TEST(Systems, EquationsFollowTheCoefficientLayout) {
  struct Case {
    ModelState ms;
    std::vector<std::pair<int, int>> pairs;  // (z node, k node), 1-based
  };
  const Case cases[] = {
      {complete_model(1), {{1, 1}, {2, 1}, {1, 2}}},
      {complete_model(2), {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {1, 3}}},
      {tensor_model(2, 3), {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}}},
  };
  for (const Case& c : cases) {
    const ModelState& ms = c.ms;
    const int nzn = ms.complete ? ms.degree + 1 : ms.degree1;
    const int nkn = ms.complete ? ms.degree + 1 : ms.degree2;
    const std::vector<double> zn = nodes(nzn, ms.zmin, ms.zmax), kn = nodes(nkn, ms.kmin, ms.kmax);
    const std::vector<double> x = some_coefficients(ms.ncoef);
    EvalState es(ms), ref(ms);
    ref.psicoef = x;
    std::vector<double> f(static_cast<std::size_t>(ms.ncoef), kNaN);
    (ms.complete ? SYS1 : SYS2)(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
    EXPECT_EQ(es.psicoef, x);
    for (std::size_t l = 0; l < c.pairs.size(); ++l) {
      const auto [i, j] = c.pairs[l];
      const double r =
          RESID(ms, ref, zn[static_cast<std::size_t>(i - 1)], kn[static_cast<std::size_t>(j - 1)]);
      ASSERT_FALSE(std::isnan(r));
      EXPECT_EQ(f[l], r) << "equation " << l + 1;
    }
  }
}

// With the closed-form solution every residual vanishes and so do the
// fitness F3 and the least-squares objective.
TEST(Systems, ClosedFormSolutionSolvesTheSystemsAndZeroesTheObjectives) {
  torvale::testing::TempDir dir;
  const Calibration c = log_full_depreciation(true);
  for (ModelState ms : {complete_model(1, c), tensor_model(2, 2, c)}) {
    SCOPED_TRACE(ms.complete ? "complete" : "tensor");
    ms.znodes = 4;
    ms.knodes = 5;
    ms.trace_file = dir.file("Test.txt");
    const testing::LinearPolicy p = closed_form_policy(ms);
    const std::vector<double> x = ms.complete ? std::vector<double>{p.constant, p.zslope, p.kslope}
                                              : std::vector<double>{p.constant, p.kslope, p.zslope, 0.0};
    EvalState es(ms);
    std::vector<double> f(x.size());
    (ms.complete ? SYS1 : SYS2)(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
    bool flag = false;
    const double psi_scale = GETPSI(ms, x.data(), ms.zmin, ms.kmin, flag);  // the largest psi
    for (double r : f) EXPECT_NEAR(r, 0.0, 1e-13 * psi_scale);
    const double worst = F3(ms, es, ms.ncoef, x.data());
    EXPECT_GE(worst, 0.0);
    EXPECT_LT(worst, 1e-13 * psi_scale);
    EXPECT_LT(F1(ms, es, ms.ncoef, x.data()), 1e-20 * psi_scale * psi_scale);
    EXPECT_FALSE(es.errflag);
  }
}

// F3 is the largest absolute residual of the system; a NaN first residual
// with the flag clear gives NaN; a set flag gives -1.
TEST(Systems, CollocationFitness) {
  const ModelState ms = tensor_model(3, 3);
  EvalState es(ms);
  const std::vector<double> x = some_coefficients(ms.ncoef);
  std::vector<double> f(x.size());
  SYS2(ms, es, ms.ncoef, ms.ncoef, x.data(), f.data());
  double worst = 0.0;
  for (double r : f) worst = std::max(worst, std::abs(r));
  EXPECT_EQ(F3(ms, es, ms.ncoef, x.data()), worst);

  // Residuals that are not numbers leave no value, flag or not.
  std::vector<double> nan_coef = x;
  nan_coef[3] = kNaN;
  EXPECT_EQ(F3(ms, es, ms.ncoef, nan_coef.data()), -1.0);
  EXPECT_FALSE(es.errflag);

  std::vector<double> overflow = x;
  overflow[0] = 701.0;
  EXPECT_EQ(F3(ms, es, ms.ncoef, overflow.data()), -1.0);
  EXPECT_TRUE(es.errflag);

  const ModelState cm = complete_model(2);
  EvalState ec(cm);
  const std::vector<double> y = some_coefficients(cm.ncoef);
  std::vector<double> g(y.size());
  SYS1(cm, ec, cm.ncoef, cm.ncoef, y.data(), g.data());
  worst = 0.0;
  for (double r : g) worst = std::max(worst, std::abs(r));
  EXPECT_EQ(F3(cm, ec, cm.ncoef, y.data()), worst);
}

// The closed-form model at a vector where the policy fails at the second
// collocation node only: the flag after the system is clear and the largest
// finite residual is 1.59, but the system has no value there.
TEST(Systems, CollocationFitnessWithANaNResidualInTheMiddleHasNoValue) {
  const ModelState ms = complete_model(1, testing::log_full_depreciation_annual());
  EvalState es(ms);
  const double x[3] = {-2.5, 5.0, -0.25};
  double f[3];
  SYS1(ms, es, 3, 3, x, f);
  ASSERT_TRUE(std::isfinite(f[0]) && std::isnan(f[1]) && std::isfinite(f[2]));
  ASSERT_FALSE(es.errflag);
  EXPECT_EQ(F3(ms, es, 3, x), -1.0);
  EXPECT_EQ(search_fitness(ms, es)(3, x).value, -1.0);
}

int count_lines(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// F1 and F2 give the same value on a finite integral; on a failure F1 returns
// NaN with the flag set and F2 returns -1. Each rewrites the trace file.
TEST(Systems, LeastSquaresObjectiveAndFitness) {
  torvale::testing::TempDir dir;
  Calibration c;
  for (bool mca : {false, true}) {
    c.mca = mca;
    ModelState ms = tensor_model(2, 3, c);
    ms.znodes = 3;
    ms.knodes = 4;
    ms.trace_file = dir.file("Test.txt");
    EvalState es(ms);
    const std::vector<double> x = some_coefficients(ms.ncoef);
    const double v1 = F1(ms, es, ms.ncoef, x.data());
    EXPECT_EQ(count_lines(ms.trace_file), 12);
    EXPECT_FALSE(std::isnan(v1));
    EXPECT_GT(v1, 0.0);
    EXPECT_FALSE(es.errflag);
    EXPECT_EQ(F2(ms, es, ms.ncoef, x.data()), v1);
    EXPECT_EQ(es.psicoef, x);

    std::vector<double> bad = x;
    bad[0] = 701.0;
    EXPECT_TRUE(std::isnan(F1(ms, es, ms.ncoef, bad.data())));
    EXPECT_TRUE(es.errflag);
    EXPECT_EQ(count_lines(ms.trace_file), 1);  // stopped at the first node
    EXPECT_EQ(F2(ms, es, ms.ncoef, bad.data()), -1.0);
    // F1 sets the flag on a NaN integral even when no policy failed.
    bad[0] = kNaN;
    EXPECT_TRUE(std::isnan(F1(ms, es, ms.ncoef, bad.data())));
    EXPECT_TRUE(es.errflag);
  }
}

}  // namespace
}  // namespace torvale::model
