// The data of the report's figures: the slices of the policy against the
// closed-form model and a policy whose constraint binds where it must, the
// DM cut-offs and the range of the DM histogram.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/model_state.hpp"
#include "report/figures.hpp"
#include "report/slices.hpp"
#include "support/calibration.hpp"

namespace torvale::htmlreport {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Log utility and full depreciation: c = (1 - alpha beta) y and k' = alpha beta y
// with y = e^z k^alpha; the Euler equation holds exactly at every state.
TEST(Slices, ClosedFormModelGivesTheKnownPolicyAndRoundingLevelErrors) {
  for (bool mca : {false, true}) {
    const testing::Calibration cal = testing::log_full_depreciation(mca, 0.9);
    for (const model::ModelState& ms : {testing::complete_model(1, cal), testing::tensor_model(2, 2, cal)}) {
      SCOPED_TRACE(std::string(ms.complete ? "complete" : "tensor") + (mca ? ", chain" : ", quadrature"));
      const std::vector<double> a = testing::closed_form_coefficients(ms);
      const std::vector<Slice> slices = policy_slices(ms, a.data(), {-2.0, 0.0, 2.0}, 51);
      ASSERT_EQ(slices.size(), 3u);
      const double ab = ms.alpha * ms.beta, sd = ms.sigma / std::sqrt(1.0 - ms.rho * ms.rho);
      for (const Slice& s : slices) {
        EXPECT_DOUBLE_EQ(s.z, s.multiple * sd);
        ASSERT_EQ(s.k.size(), 51u);
        EXPECT_EQ(s.k.front(), ms.kmin);
        EXPECT_EQ(s.k.back(), ms.kmax);
        for (std::size_t j = 0; j < s.k.size(); ++j) {
          const double y = std::exp(s.z) * std::pow(s.k[j], ms.alpha);
          EXPECT_NEAR(s.output[j], y, 1e-15 * y);
          EXPECT_NEAR(s.consumption[j], (1.0 - ab) * y, 1e-13 * y);
          EXPECT_NEAR(s.next_capital[j], ab * y, 1e-13 * y);
          EXPECT_LT(std::fabs(s.error[j]), 1e-14);
          EXPECT_EQ(s.binding[j], 0);
        }
      }
      // The figures draw these numbers: consumption and output of each slice.
      const plot::Figure f = consumption_figure(ms, slices);
      ASSERT_EQ(f.series.size(), 6u);
      EXPECT_EQ(f.series[1].y, slices[1].consumption);
      EXPECT_EQ(f.series[4].y, slices[1].output);
      EXPECT_TRUE(f.spans.empty());  // investment is positive everywhere
    }
  }
}

// Consumption fixed at c0 whatever the state: investment is zero exactly
// where c0 exceeds output, consumption is then output and capital keeps
// (1 - delta) k; the strip of the slice covers exactly those states.
TEST(Slices, ConstraintBindsWhereFixedConsumptionExceedsOutput) {
  testing::Calibration cal;
  cal.delta = 0.1;
  const model::ModelState ms = testing::tensor_model(2, 2, cal);
  const double c0 = std::pow(ms.kstar, ms.alpha);  // output at k* and z = 0
  std::vector<double> a(4, 0.0);
  a[0] = std::log(std::pow(c0, -ms.eta) / ms.beta);  // psi = beta e^a0 = c0^-eta
  const std::vector<Slice> slices = policy_slices(ms, a.data(), {-2.0, 0.0, 2.0}, 101);
  int binding = 0;
  for (const Slice& s : slices) {
    for (std::size_t j = 0; j < s.k.size(); ++j) {
      const bool binds = c0 > s.output[j];
      ASSERT_EQ(s.binding[j] != 0, binds) << s.z << " " << s.k[j];
      binding += binds;
      EXPECT_NEAR(s.consumption[j], std::min(c0, s.output[j]), 1e-12 * c0);
      if (binds) {
        EXPECT_NEAR(s.next_capital[j], (1.0 - ms.delta) * s.k[j], 1e-12 * s.k[j]);
      }
    }
  }
  ASSERT_GT(binding, 0);

  // The strips of the z = -2 s.d. slice cover its binding states and no other.
  const plot::Figure f = consumption_figure(ms, slices);
  const Slice& low = slices.front();
  std::vector<const plot::Span*> strips;
  for (const plot::Span& sp : f.spans)
    if (sp.color == f.series[0].color) strips.push_back(&sp);
  ASSERT_FALSE(strips.empty());
  EXPECT_EQ(strips.front()->label, "no investment, \u22122 s.d.");
  for (std::size_t j = 0; j < low.k.size(); ++j) {
    bool covered = false;
    for (const plot::Span* sp : strips) covered = covered || (sp->from <= low.k[j] && low.k[j] <= sp->to);
    EXPECT_EQ(covered, low.binding[j] != 0) << low.k[j];
  }
}

TEST(DmFigure, CutoffsAreTheChiSquareQuantilesAndTheRangeHoldsTheStatistics) {
  model::ModelState ms = testing::quarterly_model(2, 2);
  ms.lags = 2;
  ms.nofs = 200;
  ms.nobs = 10;
  const DmCutoffs cut = dm_cutoffs(ms);
  EXPECT_EQ(cut.degrees_of_freedom, 5);
  EXPECT_NEAR(cut.lower, 0.831211613, 1e-8);
  EXPECT_NEAR(cut.upper, 12.83250199, 1e-7);

  simulation::PathRecords r(ms, 0);
  for (int p = 0; p < ms.nofs; ++p) {
    r.valid[p] = 1;
    r.dm[p] = 0.05 * p;  // 0 .. 9.95: inside the law's 99.9 % point
  }
  DmRange range = dm_range(ms, r);
  EXPECT_NEAR(range.upper_end, 20.515, 1e-3);  // chi-square(5) at 0.999, as the tables give it
  EXPECT_EQ(range.beyond, 0);
  // Far statistics of a poor solution widen the range to hold 99 % of them.
  for (int p = 0; p < 20; ++p) r.dm[p] = 1000.0 + p;
  r.dm[20] = kNaN;  // a singular DM matrix
  r.valid[21] = 0;  // an abandoned path does not count
  r.dm[21] = 5000.0;
  range = dm_range(ms, r);
  EXPECT_EQ(range.singular, 1);
  // 198 finite statistics: the 99 % point is the one at rank 0.99 * 197 = 195
  // from 0, the 18th of the 20 far ones; the two above it lie beyond.
  EXPECT_EQ(range.upper_end, 1017.0);
  EXPECT_EQ(range.beyond, 2);
  const plot::Figure f = dm_figure(ms, r);
  EXPECT_EQ(*f.x.max, range.upper_end);
  ASSERT_EQ(f.markers.size(), 2u);
  EXPECT_EQ(f.markers[0].x, cut.lower);
  EXPECT_EQ(f.markers[1].x, cut.upper);
}

}  // namespace
}  // namespace torvale::htmlreport
