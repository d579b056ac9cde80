// The progress line: what it says of each activity, how it replaces itself
// on its stream, and how other messages and the end of the run leave it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <string>
#include <vector>

#include "display/activity.hpp"
#include "display/status_line.hpp"
#include "numlib/errors.hpp"
#include "support/eventually.hpp"
#include "support/line_rewrites.hpp"
#include "toolbox/printable.hpp"

namespace torvale::display {
namespace {

// Seconds are cut, not rounded: 75.9 gives 1:15. Hours appear only from 3600 seconds on and do not
// wrap at a day: 100000 s is 27 h, 46 min and 40 s. A nonzero last field of the activity adds the
// stage prefix, as in the row with stage 3.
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
  // The pipe does not block, so a read from an empty pipe fails at once instead of waiting for
  // more, which could last forever while this object holds the write end open.
  Pipe() { EXPECT_EQ(::pipe2(fd_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    ::close(fd_[0]);
    ::close(fd_[1]);
  }
  int in() const { return fd_[1]; }
  // Everything written so far.
  const std::string& read() {
    // Reads until the pipe is empty and appends to what earlier calls found. The result is a
    // reference to that growing text, so a caller who wants to compare an earlier state must copy
    // it.
    char buf[4096];
    for (ssize_t n; (n = ::read(fd_[0], buf, sizeof buf)) > 0;)
      text_.append(buf, static_cast<std::size_t>(n));
    return text_;
  }

 private:
  int fd_[2] = {-1, -1};
  std::string text_;
};

// The total is fixed at 10 paths, so simulating(10) is the finished simulation.
Activity simulating(long long paths) { return {Activity::Phase::simulation, "", false, paths, 10, 0}; }

TEST(ProgressLine, ARunShorterThanTheIntervalWritesNothing) {
  Pipe err;
  {
    // The inner scope destroys the line before the pipe is read, so anything written on the way
    // out would be caught as well. With an hour as interval no progress text falls due, and the
    // message must arrive without any clearing sequence.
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
  // Waits for the first drawn line, recognised by the escape sequence that erases to the end of
  // the row. Without it the message could come before any line stood, and there would be nothing
  // to take away.
  ASSERT_TRUE(testing::eventually([&] { return err.read().find("\x1b[K") != std::string::npos; }));
  numlib::ErrorState lib;
  // The library's warning goes through the line's own stream, which is what lets the line be
  // cleared before the text appears.
  lib.set_stream(&line.stream());
  lib.raise(numlib::Severity::warning, 1, "DLINRG", "ill-conditioned");
  line.set(simulating(10));
  line.finish();
  const std::string out = err.read();

  // Rewrites, the message on a cleared line, perhaps more rewrites, and the
  // last line ended.
  const std::vector<std::string> parts = testing::pieces(out);
  ASSERT_GE(parts.size(), 3u) << toolbox::in_quotes(out);
  EXPECT_EQ(parts.front(), "");
  int messages = 0;
  // The first piece is empty and the last one has its own checks, so the loop covers those
  // between. Exactly one may be the message, and it must not be at index 1, where no line would
  // have stood before it.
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
  // The line has already been ended by a newline, so a later message follows as it is, without
  // clearing anything.
  line.print("after\n");
  EXPECT_TRUE(err.read().ends_with("elapsed\x1b[K\nafter\n"));
}

TEST(ProgressLine, AnInterruptEndsTheLineAsItStandsAndStopsIt) {
  Pipe err;
  StatusLine line(err.in(), std::chrono::milliseconds(5));
  line.set(simulating(3));
  ASSERT_TRUE(testing::eventually([&] { return err.read().find("\x1b[K") != std::string::npos; }));
  line.abandon();
  // This must be a copy: a reference to the pipe's text would grow with it, and the comparison
  // after finish() would hold whatever was written.
  const std::string at_interrupt = err.read();
  EXPECT_TRUE(at_interrupt.ends_with("elapsed\x1b[K\n")) << toolbox::in_quotes(at_interrupt);
  line.finish();
  EXPECT_EQ(err.read(), at_interrupt);
}

}  // namespace
}  // namespace torvale::display
