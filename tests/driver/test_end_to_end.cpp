// Runs the built torvale in temporary folders, as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

using testing::copy_example;
using testing::lines_of;
using testing::masked_log;
using testing::run_torvale;
using testing::RunResult;
using testing::slurp;
using testing::with_setting;

constexpr const char* kSeed = "20261222";

class Example : public ::testing::TestWithParam<std::string> {};

TEST_P(Example, LogMatchesTheCheckedInLogForAFixedSeed) {
  testing::TempDir dir;
  copy_example(GetParam(), dir);
  const RunResult r = run_torvale(dir, std::string("--batch --seed ") + kSeed);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = dir.read("LogFile.txt");
  EXPECT_NE(log.find("Normal Termination"), std::string::npos);
  const fs::path expected = fs::path(TORVALE_EXPECTED) / (GetParam() + ".log");
  if (std::getenv("TORVALE_REGENERATE")) {
    std::ofstream(expected, std::ios::binary) << masked_log(log);
    GTEST_SKIP() << "regenerated " << expected;
  }
  EXPECT_EQ(masked_log(log), slurp(expected));
}

// The result file without the one figure that differs between runs, the run time.
std::string json_without_time(const testing::TempDir& dir) {
  nlohmann::json j = nlohmann::json::parse(dir.read("result.json"));
  j.erase("seconds");
  if (j["global"].is_object()) {  // the global solves' own times
    j["global"].erase("seconds");
    if (j["global"]["ar1"].is_object()) j["global"]["ar1"].erase("seconds");
  }
  return j.dump(1);
}

// Any number of threads, the same result: the log, the result file (its
// counts of residual evaluations and its Euler errors at the grid and the
// simulated states included) and the trace file of the least-squares integral.
TEST_P(Example, LogResultAndTraceAreTheSameOnAnyNumberOfThreads) {
  std::string serial_trace, serial_json;
  for (const char* threads : {"1", "2", "7"}) {
    testing::TempDir dir;
    copy_example(GetParam(), dir);
    const RunResult r =
        run_torvale(dir, std::string("--batch --json result.json --seed ") + kSeed + " --threads " + threads);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(masked_log(dir.read("LogFile.txt")), slurp(fs::path(TORVALE_EXPECTED) / (GetParam() + ".log")))
        << threads << " threads";
    if (std::string(threads) == "1") {
      serial_trace = dir.read("Test.txt");
      serial_json = json_without_time(dir);
    }
    EXPECT_EQ(dir.read("Test.txt"), serial_trace) << threads << " threads";
    EXPECT_EQ(json_without_time(dir), serial_json) << threads << " threads";
  }
}

// --fast ends normally on every example, and on any number of threads with
// the same log.
TEST_P(Example, FastLogIsTheSameOnAnyNumberOfThreads) {
  std::string serial;
  for (const char* threads : {"1", "7"}) {
    testing::TempDir dir;
    copy_example(GetParam(), dir);
    const RunResult r =
        run_torvale(dir, std::string("--batch --fast --seed ") + kSeed + " --threads " + threads);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = masked_log(dir.read("LogFile.txt"));
    EXPECT_NE(log.find("Normal Termination"), std::string::npos);
    if (serial.empty()) serial = log;
    EXPECT_EQ(log, serial) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, Example,
                         ::testing::Values("tensor-collocation", "complete-markov", "lsq-search",
                                           "collocation-search"),
                         [](const auto& param_info) {
                           std::string n = param_info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(EndToEnd, SameSeedGivesTheSameLog) {
  testing::TempDir a, b;
  copy_example("collocation-search", a);
  copy_example("collocation-search", b);
  ASSERT_EQ(run_torvale(a, "--batch --seed 7").status, 0);
  ASSERT_EQ(run_torvale(b, "--batch --seed 7").status, 0);
  EXPECT_EQ(masked_log(a.read("LogFile.txt")), masked_log(b.read("LogFile.txt")));
}

TEST(EndToEnd, LogLinesEndWithCarriageReturnLineFeed) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  ASSERT_EQ(run_torvale(dir, "--batch").status, 0);
  const std::string log = dir.read("LogFile.txt");
  for (const std::string& line : lines_of(log)) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r') << line;
  }
}

TEST(EndToEnd, WithoutATerminalTheWindowIsPrintedAtTheEnd) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const RunResult r = run_torvale(dir, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Normal Termination from FixvMN"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Simulate the model. Please wait"), std::string::npos) << r.out;
}

TEST(EndToEnd, MissingParIniStopsTheRunAfterTheDateLine) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  fs::remove(dir.path() / "ParIni.txt");
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("ParIni.txt"), std::string::npos) << r.err;
  EXPECT_EQ(lines_of(dir.read("LogFile.txt")).size(), 1u);
}

TEST(EndToEnd, ShortParIniStopsTheRun) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  dir.write("ParIni.txt", "0.1 0.2 0.3\n");
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ParIni.txt: holds 3 numbers"), std::string::npos) << r.err;
}

TEST(EndToEnd, MissingSettingIsReportedAndTheRunGoesOn) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  std::string params = dir.read("Parameters.txt");
  const auto at = params.find("nz=");
  ASSERT_NE(at, std::string::npos);
  params.erase(at, params.find('\n', at) - at + 1);
  dir.write("Parameters.txt", params);
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Variable nz not found in File Parameters.txt !"), std::string::npos) << r.err;
}

TEST(EndToEnd, BadSettingStopsTheRunNamingIt) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  dir.write("Parameters.txt", "nobs=1.5\n" + dir.read("Parameters.txt"));
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Parameters.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nobs"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1.5"), std::string::npos) << r.err;
}

TEST(EndToEnd, SettingsWithoutMeaningOrBeyondTheLimitsStopTheRunBeforeTheLog) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"eta=-1\n", "torvale: Parameters.txt: setting eta: -1 is outside (0, inf)"},
      {"lags=600\nnobs=1000\n", "torvale: Parameters.txt: setting lags: 600 is above 100"},
      {"", "torvale: Parameters.txt: cannot open the settings file: No such file or directory"},
  };
  for (const auto& [lines, expected] : cases) {
    testing::TempDir dir;
    copy_example("tensor-collocation", dir);
    if (lines.empty())
      fs::remove(dir.path() / "Parameters.txt");
    else
      dir.write("Parameters.txt", lines + dir.read("Parameters.txt"));
    const RunResult r = run_torvale(dir, "--batch");
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back().rfind(expected, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt")) << lines;
  }
}

// Paths of 500 million periods do not fit into 1 GB of address space: the
// run must stop at once, before the log is written or the solver runs, with
// the line that says what it needs. AddressSanitizer reserves far more
// address space than that.
TEST(EndToEnd, ArraysThatCannotBeAllocatedStopTheRunBeforeTheLog) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "a limited address space does not leave room for the sanitizer";
#else
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const std::string params = dir.read("Parameters.txt");
  // One path, so that the run stays within the limits of the simulated periods.
  dir.write("Parameters.txt", "nobs=500000000\nnofs=1\n" + params);
  const std::string cmd = "cd '" + dir.path().string() +
                          "' && ulimit -v 1000000 && '" TORVALE_EXE
                          "' --batch </dev/null >stdout.txt 2>stderr.txt";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  const std::string err = dir.read("stderr.txt");
  EXPECT_TRUE(err.starts_with("torvale: Parameters.txt: the run needs about 48 GB of memory at its peak"))
      << err;
  EXPECT_NE(err.find("under its address-space limit (ulimit -v: 1.02 GB"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt")) << dir.read("LogFile.txt");
#endif
}

TEST(EndToEnd, SolverThatDoesNotEndNormallyGivesStatusTwoAndNoSimulation) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  // exp(800) overflows the policy at every state: the start point cannot be evaluated.
  std::string parini = "800\n";
  for (int i = 1; i < 36; ++i) parini += "0\n";
  dir.write("ParIni.txt", parini);
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 2) << r.err;
  const std::string log = dir.read("LogFile.txt");
  EXPECT_NE(log.find("Not able to evaluate F                            \r\n"), std::string::npos);
  EXPECT_EQ(log.find("Total valid Simulations"), std::string::npos);
  EXPECT_NE(log.find("Parameters of the model:"), std::string::npos);
}

// Seed 113 leads the search to a spurious root that FIXVMN accepts: the log
// and the simulation stay as they were (nearly every path in the upper DM
// tail, capital above kmax on 426 paths), the check says why on standard
// error, and the status is 3.
TEST(EndToEnd, SpuriousRootKeepsItsLogAndExitsThreeWithTheCheckLine) {
  testing::TempDir dir;
  copy_example("collocation-search", dir);
  const RunResult r = run_torvale(dir, "--batch --seed 113");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(
      r.err,
      "torvale: check failed: the deterministic path from the steady state leaves the domain in period 21 "
      "(capital 0.18 of its steady state); the solution is likely a spurious root, not the equilibrium: try "
      "another --seed, or --start perturbation\n");
  const std::string log = dir.read("LogFile.txt");
  EXPECT_NE(log.find("Normal Termination from FixvMN"), std::string::npos);
  EXPECT_NE(log.find("in the upper tail      :  999\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("k>kmax: 426\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Parameters of the model:"), std::string::npos);
}

// A domain of a hundredth of a standard deviation: every simulated path
// leaves it at once and the extrapolated policy fails on all of them.
TEST(EndToEnd, LostPathsKeepTheLogAndExitThree) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  testing::set_setting(dir, "size", "0.01");
  const RunResult r = run_torvale(dir, "--batch");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("the simulation abandoned 1000 of 1000 paths"), std::string::npos) << r.err;
  EXPECT_NE(dir.read("LogFile.txt").find("Total valid Simulations:    0\r\n"), std::string::npos);
}

TEST(EndToEnd, StatsAddTheEulerErrorsOffTheNodes) {
  testing::TempDir dir;
  copy_example("tensor-collocation", dir);
  const RunResult r = run_torvale(dir, std::string("--batch --stats --seed ") + kSeed);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.err);
  ASSERT_EQ(lines.size(), 4u) << r.err;  // then the global solution's line and the verification's
  EXPECT_EQ(lines[1].rfind("torvale: euler errors: grid max log10 -6.48, mean log10 -9.29 over 10000 states; "
                           "simulated max log10 -",
                           0),
            0u)
      << lines[1];
  EXPECT_NE(lines[1].find(" over 9931 states"), std::string::npos) << lines[1];
}

TEST(EndToEnd, FlagsHelpVersionAndUnknown) {
  testing::TempDir dir;
  RunResult r = run_torvale(dir, "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  r = run_torvale(dir, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("torvale ", 0), 0u);
  r = run_torvale(dir, "--frobnicate");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_of(r.err).size(), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
  for (const char* bad : {"--threads 0", "--threads=1025", "--threads two", "--threads"}) {
    r = run_torvale(dir, bad);
    EXPECT_EQ(r.status, 1) << bad;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << bad;
    EXPECT_EQ(r.err.rfind("torvale: --threads: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
  }
}

// The least-squares example from stored coefficients: a start that cannot be
// evaluated (code 1, no message, the statistics still zero) and an iteration
// limit of one (code 3). Neither is simulated; the node counts close the log.
TEST(EndToEnd, LeastSquaresCodesOtherThanZeroAreReportedWithoutSimulation) {
  struct Case {
    std::string parini;
    std::string qn_maxit;
    std::string after_date;  // the lines that follow the date line
  };
  const std::vector<Case> cases = {
      {"800 0 0 0 0 0\n", "500",
       "Max(RelGrad)       =      0.00000000\r\nFunction Value     =      0.00000000\r\n"
       "Iterations         =     0\r\nSolution:\r\n800.000000\r\n  0.000000\r\n"},
      {"-2.4 -0.17 0 -1.1 0.06 -0.02\n", "1", "Termination code from QN3\r\nMax(RelGrad)       = "},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    copy_example("lsq-search", dir);
    dir.write("Parameters.txt", with_setting(dir.read("Parameters.txt"), "initialize", "F"));
    dir.write("QNP.txt", with_setting(dir.read("QNP.txt"), "qn_maxit", c.qn_maxit));
    dir.write("ParIni.txt", c.parini);
    const RunResult r = run_torvale(dir, "--batch");
    EXPECT_EQ(r.status, 2) << r.err;
    const std::string log = dir.read("LogFile.txt");
    const auto date_end = log.find("\r\n");
    ASSERT_NE(date_end, std::string::npos);
    EXPECT_EQ(log.compare(date_end + 2, c.after_date.size(), c.after_date), 0) << log;
    EXPECT_EQ(log.find("Simulate"), std::string::npos);
    EXPECT_EQ(log.find("Total valid Simulations"), std::string::npos);
    const std::string tail = "nofs=      1000\r\nknodes=   6\r\nznodes=   6\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
  }
}

// The live window in a pseudo-terminal, driven through tmux, on the enlarged
// example so that the solver's progress lines can be seen: on one thread, since
// on every core of an idle machine the solve can end between two looks at the screen.
TEST(EndToEnd, LiveWindowShowsProgressAndThePromptEndsTheProgram) {
  if (!testing::have_tmux()) GTEST_SKIP() << "tmux not installed";
  testing::TempDir dir;
  testing::enlarge_tensor_example(dir);
  testing::set_setting(dir, "nofs", "100");
  const testing::TmuxSession tmux(dir, "cd '" + dir.path().string() +
                                           "' && '" TORVALE_EXE
                                           "' --threads 1; echo EXIT=$? > done.txt; sleep 60");
  ASSERT_TRUE(tmux.started());
  std::string screen;
  bool progress = false, prompt = false;
  for (int i = 0; i < 1200 && !prompt; ++i) {  // up to 60 s
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen = tmux.screen();
    if (screen.find("Iteration No.:") != std::string::npos && screen.find("max|fx|=") != std::string::npos &&
        screen.find("Program Progress") != std::string::npos)
      progress = true;
    prompt = screen.find("Press Enter") != std::string::npos;
  }
  EXPECT_TRUE(progress) << "no progress lines seen";
  EXPECT_TRUE(prompt) << screen;
  EXPECT_NE(screen.find("Program Progress"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Normal Termination from FixvMN"), std::string::npos) << screen;
  tmux.keys("Enter");
  bool done = false;
  for (int i = 0; i < 100 && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = fs::exists(dir.path() / "done.txt");
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(dir.read("done.txt"), "EXIT=0\n");
}

}  // namespace
}  // namespace torvale
