// Writes that fail end the run with one line on standard error and status 1,
// never with status 0 and the text lost; the run log keeps whole lines only.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace torvale {
namespace {

using testing::Launch;

constexpr const char* kFull = "No space left on device";
constexpr const char* kClosed = "Bad file descriptor";
constexpr const char* kTooLarge = "File too large";

struct Case {
  const char* name;
  const char* example;  // copied into the folder; null: an empty folder
  Launch how;
  bool trace_on_full_disk;  // Test.txt a link to /dev/full
  std::string err;          // the whole of standard error
};

TEST(FailedWrites, EachFailedWriteIsOneLineAndStatusOne) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::string> search_args{"--batch", "--seed", "20261222"};
  const std::vector<Case> cases = {
      {"final window, standard output full",
       "tensor-collocation",
       {{}, "/dev/full"},
       false,
       std::string("torvale: standard output: ") + kFull + "\n"},
      {"final window, standard output closed",
       "tensor-collocation",
       {{}, std::nullopt},
       false,
       std::string("torvale: standard output: ") + kClosed + "\n"},
      {"--help, standard output full",
       nullptr,
       {{"--help"}, "/dev/full"},
       false,
       std::string("torvale: standard output: ") + kFull + "\n"},
      {"--version, standard output full",
       nullptr,
       {{"--version"}, "/dev/full"},
       false,
       std::string("torvale: standard output: ") + kFull + "\n"},
      {"--help, standard output closed",
       nullptr,
       {{"--help"}, std::nullopt},
       false,
       std::string("torvale: standard output: ") + kClosed + "\n"},
      {"trace on a full disk",
       "lsq-search",
       {search_args},
       true,
       std::string("torvale: Test.txt: cannot write the trace file: ") + kFull + "\n"},
      {"trace beyond the file-size limit",
       "lsq-search",
       {search_args, "stdout.txt", 1500},
       false,
       std::string("torvale: Test.txt: cannot write the trace file: ") + kTooLarge + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    if (c.example != nullptr) testing::copy_example(c.example, dir);
    if (c.trace_on_full_disk) fs::create_symlink("/dev/full", dir.path() / "Test.txt");
    const testing::RunResult r = testing::run_launched(dir, c.how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    if (c.example == nullptr) {
      EXPECT_FALSE(fs::exists(dir.path() / "LogFile.txt"));
    }
  }
}

// The limit cuts a line of the log: the line is taken back, so the log ends
// with the last whole line (none at all when even the date line is cut).
TEST(FailedWrites, ALogCutByTheFileSizeLimitEndsWithAWholeLine) {
  for (const long long limit : {40LL, 100LL, 1000LL}) {
    SCOPED_TRACE(limit);
    testing::TempDir dir;
    testing::copy_example("tensor-collocation", dir);
    const testing::RunResult r = testing::run_launched(dir, {{"--batch"}, "stdout.txt", limit});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("torvale: LogFile.txt: cannot write to the run log: ") + kTooLarge + "\n");
    const std::string log = dir.read("LogFile.txt");
    EXPECT_LE(log.size(), static_cast<std::size_t>(limit));
    if (limit < 52) {
      EXPECT_EQ(log, "");  // the date line is 50 characters and CR LF
    } else {
      ASSERT_GE(log.size(), 52u);
      EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
      for (const std::string& line : testing::lines_of(log)) EXPECT_EQ(line.back(), '\r') << line;
    }
  }
}

// The result states the status the program ends with: written last, after
// the report and the final window, so a write that fails after the run
// leaves no result that claims 0.
TEST(FailedWrites, TheResultIsWrittenOnlyWithTheStatusTheProgramEndsWith) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct ResultCase {
    const char* name;
    Launch how;
    int status;
  };
  const std::vector<ResultCase> cases = {
      {"a report that cannot be written", {{"--json", "r.json", "--report", "/nonexistent/x.html"}}, 1},
      {"standard output full", {{"--json", "r.json"}, "/dev/full"}, 1},
      {"standard output closed", {{"--json", "r.json"}, std::nullopt}, 1},
      {"every write done", {{"--json", "r.json"}}, 0},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    testing::copy_example("tensor-collocation", dir);
    const testing::RunResult r = testing::run_launched(dir, c.how);
    EXPECT_EQ(r.status, c.status) << r.err;
    const bool written = fs::exists(dir.path() / "r.json");
    EXPECT_EQ(written, c.status == 0);
    if (written) {
      EXPECT_NE(dir.read("r.json").find("\"exit\": 0,"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace torvale
