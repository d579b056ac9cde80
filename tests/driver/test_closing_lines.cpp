// The lines a run ends with on standard error, composed from its records:
// the figures --stats asks for, and what is said whatever the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/closing_lines.hpp"
#include "support/calibration.hpp"

namespace torvale::driver {
namespace {

// Builds the record of a continuation that stopped short of its target. The text in from is what
// the expected lines show after --start, and failure is quoted at their end.
results::ContinuationRecord missed(bool perturbation, bool instead_of_global) {
  results::ContinuationRecord c;
  c.from = perturbation ? "perturbation" : "stored.json";
  c.perturbation = perturbation;
  c.reached = false;
  c.failure = "stage 2 (6x6 tensor, sigma 0.0072) failed: no convergence";
  c.instead_of_global = instead_of_global;
  return c;
}

TEST(ClosingLines, AMissedTargetSaysWhyAndPointsToTheGlobalStartOnlyWhereItWasNotTried) {
  const model::ModelState ms = testing::quarterly_model(6, 6);
  RunStats figures;
  // An arbitrary count that has to reappear in the first stats line, which shows that the figure
  // comes from RunStats and not from the outcome.
  figures.residuals = 1234;
  figures.notes = {
      "the global solution could not be found (no convergence): starting from the perturbation "
      "instead"};
  const std::string why =
      "--start perturbation: the settings' model was not reached: stage 2 (6x6 tensor, sigma 0.0072) failed: "
      "no "
      "convergence";
  struct Case {
    bool perturbation, instead_of_global;
    std::string last;
  };
  // The hint needs both a perturbation start and no earlier global attempt: {true, false} gets it,
  // {true, true} does not, and neither does a stored file, though its second flag is false too.
  const Case cases[] = {
      {true, false, why + "; --start global solves the model on a grid first and starts from there"},
      {true, true, why},
      {false, false,
       "--start stored.json: the settings' model was not reached: stage 2 (6x6 tensor, sigma 0.0072) failed: "
       "no "
       "convergence"},
  };
  for (const Case& c : cases) {
    results::RunOutcome o;
    o.start.continuation = missed(c.perturbation, c.instead_of_global);
    const ClosingLines lines = closing_lines({ms, o, "", 2}, figures);
    // Asserted, not expected, since the indexing below would read past the end of a shorter
    // vector.
    ASSERT_EQ(lines.always.size(), 2u);
    EXPECT_EQ(lines.always[0], figures.notes[0]);
    EXPECT_EQ(lines.always[1], c.last);
    ASSERT_EQ(lines.stats.size(), 2u);  // no stage ran
    // A summary as FIXVMN leaves it before an iteration.
    EXPECT_EQ(lines.stats[0], "stats: code 1, iterations 1, residual evaluations 1234, run time 0 s");
    // Code 1 is not a normal end, so the line gives the reason in place of figures.
    EXPECT_EQ(lines.stats[1], "euler errors: not evaluated, the solver did not end normally");
  }
}

}  // namespace
}  // namespace torvale::driver
