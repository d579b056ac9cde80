// The progress line of a batch run: what it says, how it replaces itself on
// standard error, how other messages and the end of the run leave it, and
// that nothing of it is written unless standard error is a terminal or
// --progress asks for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>
#include <string>
#include <vector>

#include "driver/torvale_runs.hpp"
#include "support/line_rewrites.hpp"
#include "toolbox/printable.hpp"

namespace torvale::driver {
namespace {

// The elapsed seconds of a line "torvale: ..., m:ss elapsed" (h:mm:ss from an hour).
long long elapsed_of(const std::string& line) {
  const auto end = line.rfind(" elapsed");
  const auto start = line.rfind(", ", end);
  long long total = 0, field = 0;
  for (std::size_t i = start + 2; i < end; ++i) {
    if (line[i] == ':') {
      total = (total + field) * 60;
      field = 0;
    } else {
      field = field * 10 + (line[i] - '0');
    }
  }
  return total + field;
}

// A simulation of a few seconds: the line shows its paths as they go, at
// most once a second, and ends with a line end; without --progress, on a
// standard error that is no terminal, nothing is written.
TEST(ProgressLine, ProgressOfABatchRunOnStandardError) {
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  testing::set_setting(dir, "nofs", "250000");
  const testing::RunResult r = testing::run_torvale(dir, "--batch --progress");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> parts = testing::pieces(r.err);
  ASSERT_GE(parts.size(), 3u) << toolbox::in_quotes(r.err);  // a rewrite and the last line at least
  EXPECT_EQ(parts.front(), "");
  long long last = -1;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const bool final = i + 1 == parts.size();
    EXPECT_TRUE(p.starts_with("torvale: ")) << toolbox::in_quotes(p);
    EXPECT_TRUE(p.ends_with(final ? " elapsed\x1b[K\n" : " elapsed\x1b[K")) << toolbox::in_quotes(p);
    const long long t = elapsed_of(p);
    if (!final) {
      EXPECT_GT(t, last) << "two rewrites within a second: " << toolbox::in_quotes(r.err);
    }
    last = t;
  }
  EXPECT_EQ(parts.back(), "torvale: simulation: 250000 valid paths of 250000, " + std::to_string(last / 60) +
                              ":" + (last % 60 < 10 ? "0" : "") + std::to_string(last % 60) +
                              " elapsed\x1b[K\n");

  EXPECT_EQ(testing::run_torvale(dir, "--batch").err, "");
}

// An interrupt ends the line where it stands; its own line follows below.
TEST(ProgressLine, AnInterruptedRunEndsTheLineBeforeItsOwn) {
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  testing::set_setting(dir, "nofs", "500000");  // minutes of simulation
  const testing::Child child = testing::start_torvale(dir, {{"--batch", "--progress"}});
  ::fcntl(child.err, F_SETFL, O_NONBLOCK);
  std::string err;
  const bool shown = testing::eventually([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(child.err, buf, sizeof buf)) > 0;)
      err.append(buf, static_cast<std::size_t>(n));
    return err.find("torvale: simulation: ") != std::string::npos;
  });
  ::kill(child.pid, SIGINT);
  const testing::RunResult r = testing::finish(child);
  ASSERT_TRUE(shown) << toolbox::in_quotes(err);
  EXPECT_EQ(r.status, 130);
  err += r.err;
  EXPECT_TRUE(
      err.ends_with(" elapsed\x1b[K\ntorvale: interrupted; LogFile.txt holds the lines written so far\n"))
      << toolbox::in_quotes(err);
}

// In a terminal, --batch shows the line by itself and leaves it as the
// run's last line, the shell's next output below it.
TEST(ProgressLine, BatchRunInATerminalShowsTheLine) {
  if (!testing::have_tmux()) GTEST_SKIP() << "tmux not installed";
  testing::TempDir dir;
  testing::copy_example("tensor-collocation", dir);
  // Long enough for the line's first showing, a second in.
  testing::set_setting(dir, "nofs", "250000");
  const testing::TmuxSession tmux(dir, "cd '" + dir.path().string() +
                                           "' && '" TORVALE_EXE
                                           "' --batch >stdout.txt; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(tmux.started());
  bool seen = false;
  ASSERT_TRUE(testing::eventually([&] {
    const std::string screen = tmux.screen();
    seen = seen || screen.find("torvale: simulation: ") != std::string::npos;
    return screen.find("EXIT=") != std::string::npos;
  })) << tmux.screen();
  EXPECT_TRUE(seen);
  const std::vector<std::string> rows = testing::lines_of(tmux.screen());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("torvale: simulation: 250000 valid paths of 250000, ")) << rows[0];
  EXPECT_EQ(rows[1], "EXIT=0");
}

}  // namespace
}  // namespace torvale::driver
