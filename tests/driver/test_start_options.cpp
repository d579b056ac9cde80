// --start, --json and --kdomain, run as a user would.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

using nlohmann::json;
using testing::copy_example;
using testing::lines_of;
using testing::run_torvale;
using testing::RunResult;
using testing::set_setting;

json read_json(const testing::TempDir& dir, const std::string& name) { return json::parse(dir.read(name)); }

// A log line with its numbers masked, for comparing layouts.
std::string shape(const std::string& line) {
  std::string s;
  for (const char c : line) s += std::isdigit(static_cast<unsigned char>(c)) ? '9' : c == '-' ? ' ' : c;
  return s;
}

// The tensor-collocation example from the perturbation instead of ParIni.txt
// (which is not there, and initialize=T is overridden): its log has the
// layout of the checked-in log of a run from stored coefficients, line for
// line; the JSON records the stages.
TEST(StartOptions, PerturbationStartWritesTheLogOfARunFromStoredCoefficients) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  fs::remove(dir.path() / "ParIni.txt");
  set_setting(dir, "initialize", "T");
  const RunResult r = run_torvale(dir, "--batch --seed 20261222 --start perturbation --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> got = lines_of(dir.read("LogFile.txt"));
  const std::vector<std::string> want =
      lines_of(testing::slurp(fs::path(TORVALE_EXPECTED) / "tensor-collocation.log"));
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 1; i < got.size(); ++i) {
    if (want[i].rfind("Run time=", 0) == 0) continue;
    EXPECT_EQ(shape(got[i]), shape(want[i])) << "line " << i + 1;
  }

  const json j = read_json(dir, "result.json");
  EXPECT_EQ(j["exit"], 0);
  EXPECT_EQ(j["start"]["source"], "perturbation");
  ASSERT_EQ(j["start"]["stages"].size(), 2u);  // 4x4, then the settings' 6x6
  EXPECT_EQ(j["start"]["stages"][0]["basis"], json({{"kind", "tensor"}, {"degree1", 4}, {"degree2", 4}}));
  EXPECT_EQ(j["solver"]["iterations"], j["start"]["stages"][1]["iterations"]);
  EXPECT_TRUE(j["checks"]["passed"]);
  EXPECT_EQ(j["simulation"]["valid"], 1000);
}

// A 4x4 solution carried to 8x8 through its JSON, with one line per stage
// under --stats.
TEST(StartOptions, StoredSolutionStartsALargerBasis) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_setting(dir, "degree1", "4");
  set_setting(dir, "degree2", "4");
  ASSERT_EQ(run_torvale(dir, "--batch --start perturbation --json small.json").status, 0);
  set_setting(dir, "degree1", "8");
  set_setting(dir, "degree2", "8");
  const RunResult r = run_torvale(dir, "--batch --stats --start small.json --json large.json");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> err = lines_of(r.err);
  ASSERT_GE(err.size(), 4u) << r.err;
  err.resize(4);  // the global solution's and the verification's lines follow
  EXPECT_EQ(err[2].rfind("torvale: stage 1: 6x6 tensor, sigma 0.0072: code 0, iterations ", 0), 0u) << err[2];
  EXPECT_EQ(err[3].rfind("torvale: stage 2: 8x8 tensor, sigma 0.0072: code 0, iterations ", 0), 0u) << err[3];
  const json j = read_json(dir, "large.json");
  EXPECT_EQ(j["start"]["source"], "file");
  EXPECT_EQ(j["start"]["file"], "small.json");
  EXPECT_EQ(j["coefficients"].size(), 64u);
}

// The binding-heavy calibration at sigma .10 from its solution at .08. The
// 8x8 basis misses this economy's consumption by about 1 % next to the
// kink, which the verification refuses: the continuation's own steps are
// what this test pins.
TEST(StartOptions, StoredSolutionStartsALargerSigma) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"alpha", "0.3"},
                                                                                   {"delta", "0.02"},
                                                                                   {"rho", "0.9"},
                                                                                   {"sigma", "0.08"},
                                                                                   {"degree1", "8"},
                                                                                   {"degree2", "8"},
                                                                                   {"nofs", "100"}})
    set_setting(dir, key, value);
  ASSERT_EQ(run_torvale(dir, "--batch --no-verify --start perturbation --json low.json").status, 0);
  set_setting(dir, "sigma", "0.10");
  const RunResult r = run_torvale(dir, "--batch --no-verify --start low.json --json high.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = read_json(dir, "high.json");
  ASSERT_EQ(j["start"]["stages"].size(), 1u);
  EXPECT_EQ(j["start"]["stages"][0]["sigma"], 0.10);
  EXPECT_EQ(j["settings"]["sigma"], 0.10);
  EXPECT_TRUE(j["checks"]["passed"]);
}

// A --start file that cannot serve: one line, status 1, nothing written.
TEST(StartOptions, UnusableStartFileStopsTheRunBeforeAnythingIsWritten) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  dir.write("log.json", "Normal Termination\n");
  for (const char* file : {"missing.json", "log.json"}) {
    const RunResult r = run_torvale(dir, std::string("--batch --start ") + file + " --json result.json");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("torvale: ") + file + ": ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "result.json"));
  }
}

// No stage of the least-squares example can converge in one iteration: the
// run is a failed solve (status 2), the log reports the last solve of the
// settings' model, standard error names the stage that failed last, and the
// JSON is written all the same.
TEST(StartOptions, UnreachableTargetEndsAsAFailedSolveNamingTheStage) {
  testing::TempDir dir;
  copy_example("lsq-search", dir);
  fs::remove(dir.path() / "GSP1.txt");
  dir.write("QNP.txt", "qn_gradtol=1e-10\nqn_partol=-1\nqn_maxit=1\nqn_print=T\nqn_global=T\n");
  // The default domain given, so that the start keeps it and says nothing of it.
  const RunResult r = run_torvale(dir, "--batch --start perturbation --kdomain 0.2,2 --json result.json");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "torvale: --start perturbation: the settings' model was not reached: stage 4 (complete degree 2, "
      "sigma 0.003) failed: Maximum number of iterations exceeded; --start global solves the model on a "
      "grid first and starts from there\n");
  const std::string log = dir.read("LogFile.txt");
  EXPECT_NE(log.find("Termination code from QN3\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Total valid Simulations"), std::string::npos);
  const json j = read_json(dir, "result.json");
  EXPECT_EQ(j["exit"], 2);
  EXPECT_EQ(j["start"]["stages"].size(), 4u);
  EXPECT_TRUE(j["simulation"].is_null());
  EXPECT_TRUE(j["checks"].is_null());
}

// Without QNP.txt a least-squares continuation fits as closely as its basis
// allows: the minimiser's default tolerance, relative to max(|F|, 1), would
// stop it with Euler errors about 10^-4.5 at the simulated states.
TEST(StartOptions, LeastSquaresWithoutQnpFitsToTheBasisAccuracy) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  fs::remove(dir.path() / "ParIni.txt");
  fs::remove(dir.path() / "QNP.txt");
  for (const auto& [key, value] : {std::pair{"lsq", "T"},
                                   {"mca", "T"},
                                   {"complete", "T"},
                                   {"knodes", "6"},
                                   {"znodes", "6"},
                                   {"nofs", "100"}})
    set_setting(dir, key, value);
  dir.write("Parameters.txt", dir.read("Parameters.txt") + "degree=3\n");
  const RunResult r = run_torvale(dir, "--batch --threads 1 --start perturbation --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = read_json(dir, "result.json");
  EXPECT_EQ(j["basis"], json({{"kind", "complete"}, {"degree", 3}}));
  EXPECT_EQ(j["solver"]["code"], 0);
  EXPECT_LT(j["euler_errors"]["simulated"]["mean_log10"].get<double>(), -5.0);
}

// The closed-form model (log utility, full depreciation) on a 10x10 tensor
// basis fitted on as many nodes: the continuation carries the exact solution
// up, and Levenberg-Marquardt on the node residuals fits it to the rounding
// of the residuals (an objective of about 1e-30) and ends normally; the run
// simulates it and exits 0. What remains, about 10^-11.2 everywhere, is the
// expectation's quadrature against the check's.
TEST(StartOptions, LeastSquaresFitOfTheExactSolutionEndsNormally) {
  std::string serial_log;
  std::vector<double> serial;
  for (const char* threads : {"1", "7"}) {
    testing::TempDir dir;
    copy_example("tensor-collocation", dir);
    fs::remove(dir.path() / "ParIni.txt");
    for (const auto& [key, value] : {std::pair{"lsq", "T"},
                                     {"degree1", "10"},
                                     {"degree2", "10"},
                                     {"nofs", "100"},
                                     {"beta", "0.96"},
                                     {"eta", "1.0"},
                                     {"delta", "1.0"},
                                     {"rho", "0.9"},
                                     {"sigma", "0.05"}})
      set_setting(dir, key, value);
    const RunResult r = run_torvale(
        dir, std::string("--batch --seed 7 --start perturbation --json result.json --threads ") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = read_json(dir, "result.json");
    EXPECT_EQ(j["solver"]["code"], 0);
    EXPECT_LT(j["euler_errors"]["grid"]["max_log10"].get<double>(), -11.0);
    // ln psi is linear in z and ln k: nothing beyond the first terms.
    const std::vector<double> a = j["coefficients"].get<std::vector<double>>();
    ASSERT_EQ(a.size(), 100u);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i == 0 || i == 1 || i == 10) continue;
      EXPECT_LT(std::abs(a[i]), 1e-9) << i;
    }
    const std::string log = dir.read("LogFile.txt");
    const std::size_t solved = log.find("Normal Termination from QuasiNewton");
    ASSERT_NE(solved, std::string::npos) << log;
    EXPECT_NE(log.find("Total valid Simulations:  100", solved), std::string::npos) << log;
    // The same minimiser's steps, bit for bit, on any number of threads.
    if (serial.empty()) {
      serial = a;
      serial_log = testing::masked_log(log);
    }
    EXPECT_EQ(a, serial) << threads << " threads";
    EXPECT_EQ(testing::masked_log(log), serial_log) << threads << " threads";
  }
}

// --kdomain moves the bounds of capital; the settings report and the JSON show them.
TEST(StartOptions, KDomainMovesTheBoundsAndShowsThem) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const RunResult r = run_torvale(dir, "--batch --kdomain 0.3,2.5 --json result.json");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = dir.read("LogFile.txt");
  EXPECT_NE(log.find("size     =    3.000\r\nkdomain  =    0.300  2.500\r\nnobs="), std::string::npos) << log;
  const json j = read_json(dir, "result.json");
  EXPECT_EQ(j["domain"]["kdomain"], json({0.3, 2.5}));
  EXPECT_EQ(j["domain"]["kmin"].get<double>(), 0.3 * j["domain"]["kstar"].get<double>());
  EXPECT_EQ(j["start"]["source"], "ParIni.txt");
}

// A stored policy is known on its own domain: a run from it without
// --kdomain and without the verification's global solution goes on there;
// --kdomain still wins.
TEST(StartOptions, StoredSolutionKeepsItsDomainUnlessOneIsGiven) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  ASSERT_EQ(run_torvale(dir, "--batch --kdomain 0.3,2.5 --no-verify --json stored.json").status, 0);
  for (const auto& [options, domain] :
       {std::pair<std::string, json>{"", json({0.3, 2.5})},
        std::pair<std::string, json>{" --kdomain 0.25,2", json({0.25, 2.0})}}) {
    const RunResult r =
        run_torvale(dir, "--batch --start stored.json --no-verify --json result.json" + options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_json(dir, "result.json")["domain"]["kdomain"], domain) << options;
  }
}

// A stored solution that leads to no solution (here the default example's,
// scaled far off): a verified run has the global solution at hand and goes
// on from it, saying so; without the verification the run fails as before.
TEST(StartOptions, StoredSolutionThatLeadsNowhereGivesWayToTheGlobalSolution) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  ASSERT_EQ(run_torvale(dir, "--batch --no-verify --json stored.json").status, 0);
  json stored = read_json(dir, "stored.json");
  for (json& c : stored["coefficients"]) c = c.get<double>() * 40.0;
  dir.write("bad.json", stored.dump());
  const RunResult r = run_torvale(dir, "--batch --start bad.json --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> err = lines_of(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("torvale: --start FILE: the stored solution led to no solution (stage 1 ", 0), 0u)
      << err[0];
  EXPECT_NE(err[0].find("); starting from the global solution instead"), std::string::npos) << err[0];
  EXPECT_EQ(read_json(dir, "result.json")["start"]["source"], "global");
  EXPECT_EQ(run_torvale(dir, "--batch --start bad.json --no-verify").status, 2);
}

// Bounds that are fine as multiples of the steady state but overflow as
// capital stop the run before the log, with a line that says so.
TEST(StartOptions, KDomainBoundsThatOverflowStopTheRunBeforeTheLog) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const RunResult r = run_torvale(dir, "--batch --kdomain 0.5,1e308");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("torvale: --kdomain 0.5,1e+308: capital from ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" to inf (the steady state "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
}

// Marginal utility at the steady state of 4e-13 (alpha .55, eta 10): the
// residuals are that small whatever the policy, and Newton's absolute test
// passed a perturbation start after one step, 1.5 % off. The solve goes on
// on the model's scale and ends as accurate as any.
TEST(StartOptions, TinyMarginalUtilityIsSolvedOnItsOwnScale) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  set_setting(dir, "alpha", "0.55");
  set_setting(dir, "eta", "10");
  set_setting(dir, "sigma", "0.007");
  const RunResult r = run_torvale(dir, "--batch --start perturbation --json result.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = read_json(dir, "result.json");
  EXPECT_GT(j["solver"]["iterations"], 2);
  EXPECT_LT(j["verification"]["central"]["max"].get<double>(), 1e-4);
}

}  // namespace
}  // namespace torvale
