// --report as a user runs it: the run and its log stay exactly as without
// it, the report is there also when the solver fails, and a report that
// cannot be written ends the run with one line and status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace torvale {
namespace {

namespace fs = std::filesystem;
using testing::masked_log;
using testing::run_torvale;
using testing::RunResult;

// Two folders get the same example and the same seed, so --report is the one difference between
// the runs. Status, error output and log must then agree.
TEST(ReportRuns, TheReportChangesNothingElseInTheRun) {
  testing::TempDir plain, with;
  testing::copy_example("tensor-collocation", plain);
  testing::copy_example("tensor-collocation", with);
  const RunResult a = run_torvale(plain, "--batch --seed 20261222");
  const RunResult b = run_torvale(with, "--batch --seed 20261222 --report report.html");
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(b.err, a.err);
  EXPECT_EQ(masked_log(with.read("LogFile.txt")), masked_log(plain.read("LogFile.txt")));
  const std::string page = with.read("report.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 80);
  EXPECT_NE(page.find("id=\"simulation\""), std::string::npos);
  // Nothing is left beside it.
  for (const auto& e : fs::directory_iterator(with.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(ReportRuns, AFailedSolveHasItsReportWithoutTheSimulation) {
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  // A double ends near e^709.8, so e^800 overflows to infinity.
  std::string parini = "800\n";  // exp(800): the start cannot be evaluated
  // Starts at 1 because the first line is already written: the file has 36 lines in all, the 800
  // and 35 zeros.
  for (int i = 1; i < 36; ++i) parini += "0\n";
  dir.write("ParIni.txt", parini);
  const RunResult r = run_torvale(dir, "--batch --report=report.html");
  // Status 2 comes from the failed solve. Writing the report succeeds, so it neither changes the
  // status nor prints an error. This run also uses the --report=name form, where the test above
  // passes the name as a separate argument.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string page = dir.read("report.html");
  EXPECT_NE(page.find("The solver did not end normally (code 1: Not able to evaluate F)"), std::string::npos);
  EXPECT_EQ(page.find("id=\"simulation\""), std::string::npos);
}

// The first two rows fail on the arguments, before the run begins, so no log may exist. The other
// two fail when the finished run writes its report, so the log must be there.
TEST(ReportRuns, AReportThatCannotBeWrittenIsOneLineAndStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Set in the last row alone, and -1 in the others. With 20000 the log still fits below the
    // limit but the page with its figures does not, so the write fails partway through.
    long long file_size_limit;
    std::string err;
    bool log;  // the run's log is written whole before the report
  };
  const std::vector<Case> cases = {
      {"no file name", {"--batch", "--report"}, -1, "torvale: --report: a file name must follow\n", false},
      {"empty file name", {"--batch", "--report="}, -1, "torvale: --report: the file name is empty\n", false},
      {"no such folder",
       {"--batch", "--report", "missing/report.html"},
       -1,
       "torvale: missing/report.html: cannot write the report: No such file or directory\n",
       true},
      {"beyond the file-size limit",
       {"--batch", "--report", "report.html"},
       20000,
       "torvale: report.html: cannot write the report: File too large\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::copy_example("tensor-collocation", dir);
    const RunResult r = testing::run_launched(dir, {c.args, "stdout.txt", c.file_size_limit});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    // Even the write that was cut off by the size limit must leave no partial report under the
    // final name.
    EXPECT_FALSE(fs::exists(dir.path() / "report.html"));
    std::vector<std::string> left;
    // The names are collected first and then searched for .tmp, so a temporary file left by a
    // failed write is reported by name.
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    for (const std::string& name : left) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    if (c.log) {
      // The settings line with 1000 shows that the log has real content from this run, not just
      // that a file was created.
      EXPECT_NE(dir.read("LogFile.txt").find("nofs=      1000"), std::string::npos);
    } else {
      EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
    }
  }
}

}  // namespace
}  // namespace torvale
