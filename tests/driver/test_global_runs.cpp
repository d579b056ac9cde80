// --start global, --kdomain auto and the verification, run as a user would.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace torvale {
namespace {

using nlohmann::json;
using testing::copy_example;
using testing::lines_of;
using testing::run_torvale;
using testing::RunResult;
using testing::set_setting;

json read_json(const testing::TempDir& dir) { return json::parse(dir.read("result.json")); }

void set_all(const testing::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) set_setting(dir, key, value);
}

// The binding-heavy calibration at sigma .04, where the constraint binds on
// the paths now and then: the 8x8 basis started from the global solution
// agrees with it where the economy goes.
TEST(GlobalRuns, BindingCalibrationAgreesWithTheGlobalSolutionWhereTheEconomyGoes) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"alpha", "0.3"},
                {"delta", "0.02"},
                {"rho", "0.9"},
                {"sigma", "0.04"},
                {"degree1", "8"},
                {"degree2", "8"}});
  const RunResult r = run_torvale(dir, "--batch --seed 11 --start global --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = read_json(dir);
  EXPECT_EQ(j["start"]["source"], "global");
  EXPECT_TRUE(j["verification"]["passed"]);
  EXPECT_GT(j["global"]["ergodic"]["binding_share"].get<double>(), 0.0);
  EXPECT_LT(j["verification"]["simulated"]["mean"].get<double>(), 1e-4);
  EXPECT_LT(j["verification"]["simulated"]["max"].get<double>(), 1e-3);
}

// Low persistence: +-3 sd of z is +-3.5 sd of the innovation, whose mass
// beyond acted as a discount factor (consumption 0.9 % off with Euler errors
// that could not show it). Now the expectation keeps the whole density.
TEST(GlobalRuns, LowPersistenceQuadratureHasNoBias) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"rho", "0.5"}, {"sigma", "0.02"}, {"degree1", "8"}, {"degree2", "8"}});
  const RunResult r = run_torvale(dir, "--batch --seed 11 --start global --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LT(read_json(dir)["verification"]["central"]["max"].get<double>(), 1e-5);
}

// An 8x8 basis on the binding-heavy calibration at sigma .08 ends normally
// and passed every check of its own; the verification refuses it with one
// line that says by how much and where.
TEST(GlobalRuns, VerificationRefusesABasisTooSmallForTheKink) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"alpha", "0.3"},
                {"delta", "0.02"},
                {"rho", "0.9"},
                {"sigma", "0.08"},
                {"degree1", "8"},
                {"degree2", "8"},
                {"nofs", "200"}});
  // On the default domain, given as it is: on the economy's ergodic set, which
  // the start would take, the kink is as near.
  const RunResult r =
      run_torvale(dir, "--batch --seed 11 --start perturbation --kdomain 0.2,2 --json result.json");
  EXPECT_EQ(r.status, 3);
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("torvale: check failed: consumption differs from the global solution by ", 0), 0u)
      << err[0];
  EXPECT_NE(err[0].find(" sd, k = "), std::string::npos) << err[0];
  EXPECT_NE(err[0].find("; try a larger basis or --kdomain auto"), std::string::npos) << err[0];
  const json j = read_json(dir);
  EXPECT_FALSE(j["verification"]["passed"]);
  EXPECT_EQ(j["exit"], 3);
  // Without the verification the same run ended normally.
  EXPECT_EQ(run_torvale(
                dir, "--batch --seed 11 --start perturbation --kdomain 0.2,2 --no-verify --json result.json")
                .status,
            0);
  EXPECT_TRUE(read_json(dir)["verification"].is_null());
}

// Very high risk aversion (eta 50, the comparison literature's extreme
// case), marginal utility 1e-31 at the steady state: from the perturbation
// the 4x4 collocation equations were solved, absolutely, on another root
// than the saddle path, a percent off with Euler errors that could not show
// it; on each residual's own scale that iterate is no root, and the run
// fails honestly. From the global solution the solver finds the right one.
TEST(GlobalRuns, HighRiskAversionRootOffTheSaddlePathIsRefusedOrRight) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"alpha", "0.4"},
                {"beta", "0.9896"},
                {"eta", "50"},
                {"delta", "0.0196"},
                {"rho", "0.95"},
                {"sigma", "0.007"},
                {"degree1", "4"},
                {"degree2", "4"}});
  const RunResult p = run_torvale(dir, "--batch --seed 11 --start perturbation --json result.json");
  EXPECT_TRUE(p.status == 2 || p.status == 3) << p.err;
  const RunResult g = run_torvale(dir, "--batch --seed 11 --start global --json result.json");
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_LT(read_json(dir)["verification"]["central"]["max"].get<double>(), 2e-3);
}

// A complete degree-8 basis whose policy binds where the economy invests:
// its Euler error there is the complementarity residual, zero, and its own
// checks pass; the verification says where it binds and the economy does not.
TEST(GlobalRuns, SolutionBindingWhereTheEconomyInvestsIsRefused) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"complete", "T"},
                {"alpha", "0.336"},
                {"beta", "0.9897"},
                {"eta", "1.53"},
                {"delta", "0.0144"},
                {"rho", "0.939"},
                {"sigma", "0.0218"}});
  dir.write("Parameters.txt", dir.read("Parameters.txt") + "degree=8\n");
  // On the default domain, given as it is (the start would leave the kink out).
  const RunResult r =
      run_torvale(dir, "--batch --seed 11 --start perturbation --kdomain 0.2,2 --json result.json");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("(the solution binds there, the global solution invests)"), std::string::npos)
      << r.err;
}

// Capital leaves the default domain on many paths of this economy; the
// automatic domain is its ergodic set, which the run's own paths stay in.
TEST(GlobalRuns, AutomaticDomainKeepsThePathsInside) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"alpha", "0.33"},
                {"beta", "0.98"},
                {"eta", "1"},
                {"delta", "0.05"},
                {"rho", "0.9"},
                {"sigma", "0.10"}});
  const RunResult r = run_torvale(dir, "--batch --seed 7 --start global --json result.json");
  // The 6x6 basis is several percent off this economy: an honest failure.
  EXPECT_EQ(r.status, 3) << r.err;
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0].rfind("torvale: --start global: capital leaves the default domain [0.2, 2] k* on ", 0), 0u)
      << err[0];
  const json j = read_json(dir);
  EXPECT_TRUE(j["global"]["kdomain_chosen_by_start"]);
  EXPECT_GT(j["domain"]["kdomain"][1].get<double>(), 2.0);
  const int left =
      j["simulation"]["outside"]["k_below"].get<int>() + j["simulation"]["outside"]["k_above"].get<int>();
  EXPECT_LE(left, 10) << "of 1000 paths";
}

// Where the constraint binds anywhere in the default domain, the kink spoils
// a polynomial of the whole domain: this complete degree-6 basis was 2.1 %
// off at (-2 sd, 0.5 k*) on [0.2, 2] k*. The start takes the economy's
// ergodic set instead, says why, and the basis is right there; so does a
// start from the perturbation that is verified. With full depreciation
// nothing is ever kept, nothing binds, and the domain stays.
TEST(GlobalRuns, StartsLeaveAKinkOutOfTheDomain) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
    bool kink;
  };
  const std::vector<Case> cases = {
      {{{"alpha", "0.401"},
        {"beta", "0.9862"},
        {"eta", "1.42"},
        {"delta", "0.0208"},
        {"rho", "0.906"},
        {"sigma", "0.0348"}},
       true},
      // The ergodic set widened by a tenth would reach the kink at its top
      // (2.1 % off at (-2 sd, 0.55 k*)); that side is left at the paths' bound.
      {{{"alpha", "0.311"},
        {"beta", "0.9813"},
        {"eta", "1.15"},
        {"delta", "0.0361"},
        {"rho", "0.979"},
        {"sigma", "0.0175"}},
       true},
      {{{"alpha", "0.36"},
        {"beta", "0.95"},
        {"eta", "1"},
        {"delta", "1"},
        {"rho", "0.95"},
        {"sigma", "0.01"}},
       false},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    copy_example("tensor-collocation", dir);
    set_all(dir, c.values);
    set_setting(dir, "complete", "T");
    dir.write("Parameters.txt", dir.read("Parameters.txt") + "degree=6\n");
    const RunResult r = run_torvale(dir, "--batch --seed 11 --start global --json result.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = read_json(dir);
    EXPECT_EQ(j["global"]["binds_in_default_domain"].get<bool>(), c.kink);
    EXPECT_EQ(j["global"]["kdomain_chosen_by_start"].get<bool>(), c.kink);
    EXPECT_TRUE(j["verification"]["passed"].get<bool>());
    if (!c.kink) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(
        err[0].rfind("torvale: --start global: the constraint binds inside the default domain [0.2, 2] k*, "
                     "a kink the basis cannot follow; the domain is its ergodic set instead (--kdomain "
                     "auto): [",
                     0),
        0u)
        << err[0];
    const double hi = j["domain"]["kdomain"][1].get<double>();
    EXPECT_LT(hi, 2.0);
    // A start from the perturbation, verified, takes the same domain.
    const RunResult p = run_torvale(dir, "--batch --seed 11 --start perturbation --json result.json");
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(
        p.err.rfind("torvale: --start perturbation: the constraint binds inside the default domain ", 0), 0u)
        << p.err;
    EXPECT_EQ(read_json(dir)["domain"]["kdomain"][1].get<double>(), hi);
  }
}

// --accuracy: the smallest tensor basis whose Euler errors at the economy's
// states meet the target; its log shows the basis, and standard error says
// what was tried.
TEST(GlobalRuns, AccuracyChoosesTheSmallestBasisThatMeetsTheTarget) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"beta", "0.96"}, {"delta", "0.1"}, {"rho", "0.9"}, {"sigma", "0.02"}});
  const RunResult r = run_torvale(dir, "--batch --seed 11 --accuracy 1e-6 --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("torvale: accuracy: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find(" at the simulated states (target 1.0e-06); tried 3x3 tensor "), std::string::npos)
      << err[0];
  const json j = read_json(dir);
  EXPECT_TRUE(j["accuracy"]["reached"]);
  EXPECT_LE(j["accuracy"]["error"].get<double>(), 1e-6);
  EXPECT_LE(j["euler_errors"]["simulated"]["max_log10"].get<double>(), -6.0);
  const int d = j["basis"]["degree1"].get<int>();
  EXPECT_EQ(j["basis"]["degree2"], d);
  EXPECT_EQ(j["accuracy"]["tried"].size(), static_cast<std::size_t>(d - 2));  // 3x3 .. d x d
  EXPECT_NE(dir.read("LogFile.txt")
                .find("basis    =  " + std::to_string(d) + "x" + std::to_string(d) + " tensor\r\n"),
            std::string::npos);
}

// A target no polynomial reaches where the constraint binds: exit 2 with the
// best basis and its error, and that basis' solution in the JSON.
TEST(GlobalRuns, AccuracyOutOfReachEndsWithTheBestBasis) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_all(dir, {{"alpha", "0.3"}, {"delta", "0.02"}, {"rho", "0.9"}, {"sigma", "0.10"}, {"nofs", "200"}});
  const RunResult r = run_torvale(dir, "--batch --seed 11 --accuracy 1e-6 --json result.json");
  EXPECT_EQ(r.status, 2) << r.err;
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back().rfind("torvale: accuracy: no basis reaches 1.0e-06: the best, ", 0), 0u) << r.err;
  const json j = read_json(dir);
  EXPECT_FALSE(j["accuracy"]["reached"]);
  EXPECT_EQ(j["accuracy"]["basis"], j["basis"]);
  EXPECT_EQ(j["coefficients"].size(),
            static_cast<std::size_t>(j["basis"]["degree1"].get<int>() * j["basis"]["degree2"].get<int>()));
}

TEST(GlobalRuns, AccuracyTakesNoOtherStart) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const RunResult r = run_torvale(dir, "--batch --seed 11 --accuracy 1e-6 --start perturbation");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "torvale: --accuracy starts from the global solution: give it without --start or with --start "
            "global\n");
}

}  // namespace
}  // namespace torvale
