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

#include "driver/activity.hpp"
#include "driver/status_line.hpp"
#include "driver/torvale_runs.hpp"
#include "numlib/errors.hpp"
#include "toolbox/printable.hpp"

namespace torvale::driver {
namespace {

TEST(ProgressLine, ActivityTexts) {
  using P = Activity::Phase;
  struct Case {
    Activity a;
    double seconds;
    const char* text;
  };
  const Case cases[] = {
      {{P::starting, "", false, 0, 0, 0}, 0.4, "torvale: starting, 0:00 elapsed"},
      {{P::search, "", true, 17, 50, 0},
       3.0,
       "torvale: search: first population, member 17 of 50, 0:03 elapsed"},
      {{P::search, "", false, 12, 100, 0}, 75.9, "torvale: search: generation 12 of 100, 1:15 elapsed"},
      {{P::solve, "Newton-Raphson", false, 7, 0, 0},
       3599.0,
       "torvale: solve: Newton-Raphson iteration 7, 59:59 elapsed"},
      {{P::solve, "quasi-Newton", false, 140, 0, 3},
       3725.0,
       "torvale: stage 3: solve: quasi-Newton iteration 140, 1:02:05 elapsed"},
      {{P::check, "", false, 0, 0, 0}, 12.0, "torvale: check of the solution, 0:12 elapsed"},
      {{P::simulation, "", false, 340, 1000, 0},
       100000.0,
       "torvale: simulation: 340 valid paths of 1000, 27:46:40 elapsed"},
  };
  for (const Case& c : cases) EXPECT_EQ(activity_text(c.a, c.seconds), c.text);
}

// A pipe standing in for standard error.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe2(fd_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  int in() const { return fd_[1]; }
  // Everything written so far.
  const std::string& read() {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd_[0], buf, sizeof buf)) > 0;)
      text_.append(buf, static_cast<std::size_t>(n));
    return text_;
  }

 private:
  int fd_[2] = {-1, -1};
  std::string text_;
};

// The text between carriage returns.
std::vector<std::string> pieces(const std::string& out) {
  std::vector<std::string> v(1);
  for (const char c : out) {
    if (c == '\r')
      v.emplace_back();
    else
      v.back().push_back(c);
  }
  return v;
}

Activity simulating(long long paths) { return {Activity::Phase::simulation, "", false, paths, 10, 0}; }

TEST(ProgressLine, ARunShorterThanTheIntervalWritesNothing) {
  Pipe err;
  {
    StatusLine line(err.in(), std::chrono::hours(1));
    line.set(simulating(3));
    line.print("a message\n");
    line.finish();
  }
  EXPECT_EQ(err.read(), "a message\n");
}

TEST(ProgressLine, MessagesTakeTheLineAwayAndTheLastLineEndsIt) {
  Pipe err;
  StatusLine line(err.in(), std::chrono::milliseconds(5));
  line.set(simulating(3));
  ASSERT_TRUE(testing::eventually([&] { return err.read().find("\x1b[K") != std::string::npos; }));
  numlib::ErrorState lib;
  lib.set_stream(&line.stream());
  lib.raise(numlib::Severity::warning, 1, "DLINRG", "ill-conditioned");
  line.set(simulating(10));
  line.finish();
  const std::string out = err.read();

  // Rewrites, the message on a cleared line, perhaps more rewrites, and the
  // last line ended.
  const std::vector<std::string> parts = pieces(out);
  ASSERT_GE(parts.size(), 3u) << toolbox::in_quotes(out);
  EXPECT_EQ(parts.front(), "");
  int messages = 0;
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p.starts_with("\x1b[K*** ")) {
      EXPECT_TRUE(p.ends_with("from DLINRG.  ill-conditioned\n")) << toolbox::in_quotes(p);
      EXPECT_GT(i, 1u) << "a line stood before the message";
      ++messages;
    } else {
      // The line's thread may write its first text before the test sets the simulation's.
      EXPECT_TRUE((p.starts_with("torvale: simulation: ") || p.starts_with("torvale: starting, ")) &&
                  p.ends_with(" elapsed\x1b[K"))
          << toolbox::in_quotes(p);
    }
  }
  EXPECT_EQ(messages, 1);
  EXPECT_TRUE(parts.back().starts_with("torvale: simulation: 10 valid paths of 10, "));
  EXPECT_TRUE(parts.back().ends_with(" elapsed\x1b[K\n")) << toolbox::in_quotes(parts.back());
  line.print("after\n");
  EXPECT_TRUE(err.read().ends_with("elapsed\x1b[K\nafter\n"));
}

TEST(ProgressLine, AnInterruptEndsTheLineAsItStandsAndStopsIt) {
  Pipe err;
  StatusLine line(err.in(), std::chrono::milliseconds(5));
  line.set(simulating(3));
  ASSERT_TRUE(testing::eventually([&] { return err.read().find("\x1b[K") != std::string::npos; }));
  line.abandon();
  const std::string at_interrupt = err.read();
  EXPECT_TRUE(at_interrupt.ends_with("elapsed\x1b[K\n")) << toolbox::in_quotes(at_interrupt);
  line.finish();
  EXPECT_EQ(err.read(), at_interrupt);
}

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
  const std::vector<std::string> parts = pieces(r.err);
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
