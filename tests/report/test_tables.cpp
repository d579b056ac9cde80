// The report's tables, text for text: the calibration, the simulation's
// counts and shares, and the termination of either solver.
#include <gtest/gtest.h>

#include <string>

#include "report/format.hpp"
#include "report/tables.hpp"
#include "support/calibration.hpp"

namespace torvale::htmlreport {
namespace {

// The last two rows carry no settings key because they are computed from the rows above. The
// unconditional deviation is 0.0072/√(1−0.95²) = 0.0072/0.31225 = 0.0231, and k* solves αk^(α−1) =
// 1/β − 1 + δ = 0.0351, which gives 37.9893. A change to the calibration in quarterly_model
// therefore moves these rows too.
TEST(Tables, CalibrationNamesEachParameterWithItsSettingsKey) {
  EXPECT_EQ(
      calibration_table(testing::quarterly_model(6, 6)),
      "<table id=\"calibration\">\n"
      "<caption>Calibration</caption>\n"
      "<thead><tr><th>Parameter</th><th>Setting</th><th>Value</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><th scope=\"row\">capital share α</th><td><code>alpha</code></td><td>0.3600</td></tr>\n"
      "<tr><th scope=\"row\">discount factor β</th><td><code>beta</code></td><td>0.9900</td></tr>\n"
      "<tr><th scope=\"row\">relative risk aversion η</th><td><code>eta</code></td><td>2.0000</td></tr>\n"
      "<tr><th scope=\"row\">depreciation rate δ</th><td><code>delta</code></td><td>0.0250</td></tr>\n"
      "<tr><th scope=\"row\">autocorrelation of z, ρ</th><td><code>rho</code></td><td>0.9500</td></tr>\n"
      "<tr><th scope=\"row\">s.d. of the innovation, σ</th><td><code>sigma</code></td><td>0.0072</td></tr>\n"
      "<tr><th scope=\"row\">unconditional s.d. of z, σ/√(1−ρ²)</th><td></td><td>0.0231</td></tr>\n"
      "<tr><th scope=\"row\">steady-state capital k*</th><td></td><td>37.9893</td></tr>\n"
      "</tbody>\n"
      "</table>\n");
}

// Paths and domain exits are shares of the paths simulated, the DM tails
// shares of the valid ones.
TEST(Tables, SimulationGivesCountsWithTheirShares) {
  // The initializer is positional: paths, valid, abandoned, lower and upper tail, then the four
  // domain exits and the three standard deviations. The two abandoned paths keep the denominators
  // apart: 30 in the upper tail is 3.01 % of 998 valid paths but would be 3.00 % of 1000, while
  // 302 exits are 30.20 % of 1000 and would be 30.26 % of 998.
  const simulation::SimulationSummary s{1000, 998, 2, 23,           30,           302,
                                        322,  0,   1, 0.0612546254, 1.4023956937, 0.0224716633};
  // The comparison covers the whole text, so the thin space before each percent sign and the
  // escaped comparison signs count as much as the numbers. A count of zero still prints a share,
  // 0.00.
  EXPECT_EQ(
      simulation_table(s),
      "<table id=\"paths\">\n"
      "<caption>Simulated paths</caption>\n"
      "<thead><tr><th></th><th>Paths</th><th>Share</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><th scope=\"row\">simulated</th><td>1000</td><td></td></tr>\n"
      "<tr><th scope=\"row\">valid (completed)</th><td>998</td><td>99.80\u2009%</td></tr>\n"
      "<tr><th scope=\"row\">abandoned (policy not a number)</th><td>2</td><td>0.20\u2009%</td></tr>\n"
      "<tr class=\"group\"><th colspan=\"3\">DM statistic, share of the valid paths (2.5\u2009% expected in "
      "each tail)</th></tr>\n"
      "<tr><th scope=\"row\">in the lower tail</th><td>23</td><td>2.30\u2009%</td></tr>\n"
      "<tr><th scope=\"row\">in the upper tail</th><td>30</td><td>3.01\u2009%</td></tr>\n"
      "<tr class=\"group\"><th colspan=\"3\">Paths that leave the domain</th></tr>\n"
      "<tr><th scope=\"row\">z &lt; z<sub>min</sub></th><td>302</td><td>30.20\u2009%</td></tr>\n"
      "<tr><th scope=\"row\">z &gt; z<sub>max</sub></th><td>322</td><td>32.20\u2009%</td></tr>\n"
      "<tr><th scope=\"row\">k &lt; k<sub>min</sub></th><td>0</td><td>0.00\u2009%</td></tr>\n"
      "<tr><th scope=\"row\">k &gt; k<sub>max</sub></th><td>1</td><td>0.10\u2009%</td></tr>\n"
      "</tbody>\n"
      "</table>\n");
  // The same summary feeds the second table. Its deviations are rounded to six decimals, so
  // 1.4023956937 becomes 1.402396.
  EXPECT_EQ(
      moments_table(s),
      "<table id=\"moments\">\n"
      "<caption>Standard deviations over the evaluation window, averaged over the valid paths</caption>\n"
      "<thead><tr><th></th><th>Standard deviation</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><th scope=\"row\">consumption c</th><td>0.061255</td></tr>\n"
      "<tr><th scope=\"row\">capital k</th><td>1.402396</td></tr>\n"
      "<tr><th scope=\"row\">productivity z</th><td>0.022472</td></tr>\n"
      "</tbody>\n"
      "</table>\n");
}

// The summary type held by out.solve.summary selects the solver's name and the rows that belong to
// it. The exit status comes in separately as the second argument.
TEST(Tables, TerminationOfEitherSolver) {
  results::RunOutcome out;
  solvers::NewtonSummary n;
  n.termination = solvers::Termination::converged;
  n.max_abs_f = 3.2e-11;
  n.max_relative_step = 4.6e-7;
  n.max_relative_gradient = 9.3e-8;
  n.half_sum_of_squares = 1.1e-21;
  n.iterations = 2;
  out.solve.summary = n;
  // Seconds are rounded to two decimals, so 0.0122 prints as 0.01 s.
  out.seconds = 0.0122f;
  EXPECT_EQ(
      termination_table(out, 0),
      "<table id=\"termination\" class=\"text\">\n"
      "<caption>Termination</caption>\n"
      "<thead><tr><th></th><th>Value</th></tr></thead>\n"
      "<tbody>\n"
      "<tr><th scope=\"row\">solver</th><td>FIXVMN (collocation)</td></tr>\n"
      "<tr><th scope=\"row\">termination code</th><td>0</td></tr>\n"
      "<tr><th scope=\"row\">message</th><td>Normal Termination</td></tr>\n"
      "<tr><th scope=\"row\">iterations</th><td>2</td></tr>\n"
      "<tr><th scope=\"row\">max |f|</th><td>3.2 × 10⁻¹¹</td></tr>\n"
      "<tr><th scope=\"row\">max |dx/x| of the last step</th><td>4.6 × 10⁻⁷</td></tr>\n"
      "<tr><th scope=\"row\">largest relative gradient</th><td>9.3 × 10⁻⁸</td></tr>\n"
      "<tr><th scope=\"row\">f′f/2</th><td>1.1 × 10⁻²¹</td></tr>\n"
      "<tr><th scope=\"row\">run time</th><td>0.01 s</td></tr>\n"
      "<tr><th scope=\"row\">exit status</th><td>0: the solver ended normally, the model was simulated and "
      "the solution passed its checks</td></tr>\n"
      "</tbody>\n"
      "</table>\n");

  // The same outcome is used again: assigning a QnSummary replaces the Newton one, and the table
  // must follow the new type. Termination code 3 and exit status 2 differ here, so a mix-up of the
  // two would show, which the zeros of the first case cannot reveal.
  solvers::QnSummary q;
  q.termination = solvers::Termination::iteration_limit;
  q.max_relative_gradient = 5.026e-4;
  // Five significant digits go in and all five are expected back, so printing the objective more
  // coarsely would fail.
  q.value = 1.9104e-5;
  q.iterations = 2;
  out.solve.summary = q;
  out.seconds = 0.41f;
  const std::string t = termination_table(out, 2);
  // Only rows that depend on the solver or the status are searched for, as the frame of the table
  // is already compared in full above. The row is streamed into the failure message to show which
  // one is absent.
  for (const char* row :
       {"<tr><th scope=\"row\">solver</th><td>QUASINEWTON1 (least squares)</td></tr>\n",
        "<tr><th scope=\"row\">termination code</th><td>3</td></tr>\n",
        "<tr><th scope=\"row\">message</th><td>Maximum number of iterations exceeded</td></tr>\n",
        "<tr><th scope=\"row\">objective (integrated squared residual)</th><td>1.9104 × "
        "10⁻⁵</td></tr>\n",
        "<tr><th scope=\"row\">exit status</th><td>2: the solver did not end normally; the model "
        "was not simulated</td></tr>\n"})
    EXPECT_NE(t.find(row), std::string::npos) << row;
}

// Negative numbers take the typographic minus U+2212 instead of the ASCII hyphen, in the mantissa
// and, as a superscript, in the exponent. Values that are not finite must give readable text as
// well.
TEST(Format, NumbersAsTheTablesPrintThem) {
  EXPECT_EQ(fixed(-0.0457, 3), "\u22120.046");
  EXPECT_EQ(fixed(std::nan(""), 2), "NaN");
  EXPECT_EQ(fixed(-INFINITY, 2), "\u2212\u221e");
  EXPECT_EQ(significant(-1.25e-15, 3), "\u22121.25 \u00d7 10\u207b\u00b9\u2075");
  EXPECT_EQ(significant(123.456, 4), "123.5");
  // Thin spaces group the digits in threes from five digits on: 10000 is split, 1000 is not.
  EXPECT_EQ(whole(10000), "10\u2009000");
  EXPECT_EQ(whole(1000), "1000");
  EXPECT_EQ(whole(1234567), "1\u2009234\u2009567");
  // The text must be short as well as exact: 0.1 may not turn into 0.10000000000000001, yet
  // std::stod has to recover the same double in the next check.
  EXPECT_EQ(exact(0.1), "0.1");
  EXPECT_EQ(std::stod(exact(-1.6157680000000001)), -1.6157680000000001);
}

}  // namespace
}  // namespace torvale::htmlreport
