// The verdict on a finished run: its exit status and the check's line for
// standard error, with the continuation's and the accuracy target's say.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "results/verdict.hpp"

namespace torvale::results {
namespace {

using diagnostics::Failure;

// A run that solved and simulated its model; `failed` gives its check a reason.
RunOutcome simulated(bool failed) {
  // The largest error is 10^-6.5, about 3.2e-7. It lies between the targets 1e-6 and 1e-7 used
  // below, so the same run meets one and misses the other.
  RunOutcome o;
  o.check.emplace();
  o.check->simulated.points = 100;
  o.check->simulated.max_log10 = -6.5;
  if (failed) o.check->reasons.push_back({.failure = Failure::paths_lost, .count = 1, .of = 10});
  o.simulation.emplace();
  return o;
}

ContinuationRecord continuation(bool reached) {
  ContinuationRecord c;
  c.reached = reached;
  return c;
}

// `target` is a plain error such as 1e-6, while the check stores its error as a base-10 logarithm.
AccuracyRecord accuracy(double target, bool search_reached) {
  AccuracyRecord a;
  a.target = target;
  a.search_reached = search_reached;
  return a;
}

TEST(Verdict, TheStatusAndTheLineOfEachOutcome) {
  // The expected line comes from the check itself, so the table tests that the verdict passes it
  // on. The assertion pins how the text starts: rfind from position 0 can match only there.
  const std::string lost_line = simulated(true).check->message();
  ASSERT_EQ(lost_line.rfind("check failed: the simulation abandoned 1 of 10 paths", 0), 0u) << lost_line;
  struct Case {
    const char* what;
    RunOutcome outcome;
    int status;
    std::string line;
    bool accuracy_reached = false;
  };
  std::vector<Case> cases;
  cases.push_back({"not simulated", RunOutcome{}, kExitNoSolution, ""});
  cases.push_back({"passed", simulated(false), kExitNormal, ""});
  cases.push_back({"failed a check", simulated(true), kExitCheckFailed, lost_line});
  {
    RunOutcome o = simulated(false);
    o.start.continuation = continuation(false);
    cases.push_back({"the continuation's target not reached", std::move(o), kExitNoSolution, ""});
  }
  {
    RunOutcome o = simulated(true);
    // The failed check wins over the missed continuation target: its status and its line are both
    // kept.
    o.start.continuation = continuation(false);
    cases.push_back({"not reached, and a check failed", std::move(o), kExitCheckFailed, lost_line});
  }
  {
    RunOutcome o = simulated(false);
    o.start.continuation = continuation(true);
    cases.push_back({"the continuation's target reached", std::move(o), kExitNormal, ""});
  }
  {
    RunOutcome o = simulated(false);
    o.accuracy = accuracy(1e-6, true);
    cases.push_back({"accuracy met by the search and the run", std::move(o), kExitNormal, "", true});
  }
  {
    RunOutcome o = simulated(false);
    // The search reports success, but the run's 3.2e-7 is above 1e-7, so the target counts as
    // missed.
    o.accuracy = accuracy(1e-7, true);
    cases.push_back({"accuracy met by the search, not by the run", std::move(o), kExitNoSolution, ""});
  }
  {
    RunOutcome o = simulated(false);
    // The reverse: 3.2e-7 is below 1e-6, yet the search's own failure is enough to miss the
    // target.
    o.accuracy = accuracy(1e-6, false);
    cases.push_back({"accuracy not met by the search", std::move(o), kExitNoSolution, ""});
  }
  {
    RunOutcome o = simulated(true);
    // With an accuracy target set, a failed check means the target is not reached, even at 3.2e-7.
    // The status is then kExitNoSolution and the check's line is left out, unlike the continuation
    // case above.
    o.accuracy = accuracy(1e-6, true);
    cases.push_back(
        {"accuracy target with a failed check: the target's outcome", std::move(o), kExitNoSolution, ""});
  }
  for (const Case& c : cases) {
    const Verdict v = verdict(c.outcome);
    EXPECT_EQ(v.status, c.status) << c.what;
    EXPECT_EQ(v.line, c.line) << c.what;
    EXPECT_EQ(v.accuracy_reached, c.accuracy_reached) << c.what;
  }
}

TEST(Verdict, TheAccuracyErrorIsTheLargestAtTheRunsSimulatedStates) {
  RunOutcome o = simulated(false);
  o.accuracy = accuracy(1e-6, true);
  EXPECT_DOUBLE_EQ(verdict(o).accuracy_error, std::pow(10.0, -6.5));
  // With no points there is no error to judge by. max_log10 still holds -6.5, so the verdict must
  // look at the count, report infinity and miss the target.
  o.check->simulated.points = 0;
  EXPECT_TRUE(std::isinf(verdict(o).accuracy_error));
  EXPECT_EQ(verdict(o).status, kExitNoSolution);
}

}  // namespace
}  // namespace torvale::results
