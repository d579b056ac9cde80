// The report page of a run, built from outcome records as TORVALE keeps
// them: the layout with the simulation and the one without, and the report
// file that cannot be written or drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/equilibrium_check.hpp"
#include "diagnostics/simulated_states.hpp"
#include "global/solve_global.hpp"
#include "irf/impulse_response.hpp"
#include "numlib/errors.hpp"
#include "numlib/random.hpp"
#include "report/report_page.hpp"
#include "simulation/simulate.hpp"
#include "support/calibration.hpp"
#include "support/temp_dir.hpp"
#include "toolbox/input_error.hpp"

namespace torvale::htmlreport {
namespace {

namespace fs = std::filesystem;

// Builds complete report pages from the closed-form model and checks the HTML text that results.
// ClosedFormRun assembles the model state and the outcome records, finished() adds a time text and
// an exit status, and report_page turns them into a string in which the tests count elements and
// look for phrases. The verification and impulse-response tests first add their results to the
// same outcome, since the page shows what the records hold. The last test goes through ReportFile
// instead, with and without run_starts before write, and expects a failed report to leave no file.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The closed-form model solved exactly, checked and simulated on a few short
// paths, recorded as TORVALE records a run with a report.
struct ClosedFormRun {
  model::ModelState ms;
  results::RunOutcome outcome;

  // Without simulation only the solve part of the outcome is filled, and the termination is set to
  // a failed line search. The coefficients are the exact ones in both cases; it is the termination
  // and the absent records that make the page differ.
  explicit ClosedFormRun(bool simulate) {
    ms = testing::complete_model(1, testing::log_full_depreciation(false, 0.9));
    testing::set_window(ms, {20, 60, 10, 1});
    solvers::NewtonSummary n;
    n.termination = simulate ? solvers::Termination::converged : solvers::Termination::line_search_failed;
    outcome.solve.summary = n;
    outcome.solve.solution = testing::closed_form_coefficients(ms);
    if (!simulate) return;
    results::CheckOutcome check;
    check.equilibrium = diagnostics::check_equilibrium(ms, outcome.solve.solution.data());
    diagnostics::SimulatedStates states(ms, 0);
    simulation::SimPaths paths(ms);
    // The 3 agrees with what ReportFile::path_windows() returns in the last test.
    simulation::PathRecords records(ms, 3);
    numlib::RandomStream rng(4711);
    numlib::ErrorState err;
    outcome.simulation =
        simulation::SIMULATE(ms, outcome.solve.solution.data(), rng, err, paths, &states, &records);
    // SIMULATE has filled records and states through the pointers by now, so both can be handed
    // over; records is not used again after the move.
    outcome.paths = std::move(records);
    outcome.simulated_states.assign(states.states().begin(), states.states().end());
    // Counted from the copy just made, so this must follow the assign, and check goes into the
    // outcome only once it is complete.
    check.simulated.points = static_cast<long long>(outcome.simulated_states.size());
    outcome.check = check;
  }
  // The status is independent of the termination stored in the outcome, so a test must pass one
  // that suits its run. The fixed time text lets pages be compared literally.
  results::FinishedRun finished(int status) const { return {ms, outcome, "22.12.2026  7:35:54", status}; }
};

TEST(ReportPage, SolvedRunShowsThePolicyTheErrorsAndTheSimulation) {
  const ClosedFormRun run(true);
  const std::string page = report_page(run.finished(0), {"torvale test", {}});
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  EXPECT_EQ(count(page, "<figure><svg"), 8);
  EXPECT_EQ(count(page, "<figcaption>"), 8);
  // The quotation marks around each id make the match exact, so a longer id that merely begins
  // with the same word does not count.
  for (const char* id : {"id=\"settings\"", "id=\"solution\"", "id=\"simulation\"", "id=\"appendix\"",
                         "id=\"calibration\"", "id=\"method\"", "id=\"termination\"", "id=\"check\"",
                         "id=\"paths\"", "id=\"moments\"", "id=\"coefficients\""})
    EXPECT_EQ(count(page, id), 1) << id;
  EXPECT_NE(page.find("torvale test \u00b7 run of 22.12.2026  7:35:54 \u00b7 exit status 0"),
            std::string::npos);
  // Self-contained: nothing to load, nothing to run.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The leading space restricts the match to an attribute named exactly src.
  EXPECT_EQ(page.find(" src="), std::string::npos);
  // Only links that begin with http are ruled out; links within the page stay allowed.
  EXPECT_EQ(page.find("href=\"http"), std::string::npos);
  EXPECT_EQ(page.find("url(http"), std::string::npos);
  // The exact solution: no investment is ever zero on the slices.
  EXPECT_NE(page.find("Investment is positive everywhere along the three slices."), std::string::npos);
}

// A verified run: the difference from the global solution along the slices
// and the verification's rows in the table of the checks.
TEST(ReportPage, VerifiedRunShowsTheDifferenceFromTheGlobalSolution) {
  ClosedFormRun run(true);
  const global::GlobalResult g = global::solve_global(run.ms, {}, toolbox::Team(1));
  // Has to be an ASSERT: the lines below dereference g.solution.
  ASSERT_TRUE(g.summary.solved());
  run.outcome.verification = verify::verify(run.ms, run.outcome.solve.solution.data(), *g.solution,
                                            run.outcome.simulated_states, {}, toolbox::Team(1));
  run.outcome.verification_slices =
      verify::difference_slices(run.ms, run.outcome.solve.solution.data(), *g.solution);
  // The global record must be created before its summary can be assigned.
  run.outcome.global.emplace();
  run.outcome.global->summary = g.summary;
  const std::string page = report_page(run.finished(0), {"torvale test", {}});
  // One more than the eight figures of a solved run without verification.
  EXPECT_EQ(count(page, "<figure><svg"), 9);
  EXPECT_NE(page.find("<title>Consumption against the global solution</title>"), std::string::npos);
  EXPECT_NE(page.find("Against the global solution (tolerance 0.50 %)"), std::string::npos);
  EXPECT_NE(page.find("over the central region (441 states): largest"), std::string::npos);
}

// A run with --irf: its own section after the simulation, the two responses
// and the binding share beneath, and nothing else of the page changed.
TEST(ReportPage, ImpulseResponsesStandInTheirOwnSection) {
  ClosedFormRun run(true);
  // Rendered before the responses are added, as the baseline for the comparison at the end.
  const std::string without = report_page(run.finished(0), {"torvale test", {}});
  irf::IrfOptions opt;
  opt.periods = 8;
  opt.paths = 50;
  opt.burn_in = 10;
  numlib::RandomStream rng(4711);
  run.outcome.irf =
      irf::impulse_responses(run.ms, run.outcome.solve.solution.data(), opt, rng, toolbox::Team(1));
  const std::string page = report_page(run.finished(0), {"torvale test", {}});
  // The eight figures of a simulated run plus the three whose titles are checked below.
  EXPECT_EQ(count(page, "<figure><svg"), 11);
  EXPECT_EQ(count(page, "id=\"irf\""), 1);
  EXPECT_LT(page.find("id=\"simulation\""), page.find("id=\"irf\""));
  EXPECT_LT(page.find("id=\"irf\""), page.find("id=\"appendix\""));
  for (const char* title :
       {"<title>A positive shock of 1.00 s.d.</title>", "<title>A negative shock of 1.00 s.d.</title>",
        "<title>Paths on which investment is zero</title>"})
    EXPECT_NE(page.find(title), std::string::npos) << title;
  // The numbers in this sentence are the ones set above: opt.paths, opt.burn_in and the seed of
  // rng.
  EXPECT_NE(
      page.find("From 50 paths drawn from the ergodic set (10 periods from the steady state, seed 4711)"),
      std::string::npos);
  const std::size_t section = page.find("<section id=\"irf\">");
  // The text before the new section must match the baseline up to its appendix, character for
  // character. What follows the section is not compared.
  EXPECT_EQ(page.substr(0, section), without.substr(0, without.find("<section id=\"appendix\">")));
}

TEST(ReportPage, UnsolvedRunShowsItsLastIterateWithoutSimulation) {
  const ClosedFormRun run(false);
  const std::string page = report_page(run.finished(2), {"torvale test", {}});
  // Half the figures of the solved run, as this outcome has no simulation or check records.
  EXPECT_EQ(count(page, "<figure><svg"), 4);
  EXPECT_EQ(page.find("id=\"simulation\""), std::string::npos);
  // The closing section on the checks depends on outcome.check, which the constructor leaves empty
  // here.
  EXPECT_EQ(page.find("id=\"check\""), std::string::npos);
  EXPECT_NE(
      page.find("The solver did not end normally (code 4: Minimal step size in line search). The figures "
                "show its last iterate"),
      std::string::npos);
}

TEST(ReportFile, FailuresNameTheFileAndLeaveNothingBehind) {
  const ClosedFormRun run(false);
  testing::TempDir dir;
  struct Case {
    std::string path;
    std::string gnuplot;
    std::string message;
  };
  // The first case fails on the target, whose directory does not exist; the second has a writable
  // target but no program to draw with. Either way the message begins with the report's path.
  const std::vector<Case> cases = {
      {dir.file("missing/r.html"), "gnuplot",
       dir.file("missing/r.html") + ": cannot write the report: No such file or directory"},
      {dir.file("r.html"), "/nonexistent/gnuplot",
       dir.file("r.html") +
           ": cannot draw the report's figures: gnuplot not found ('/nonexistent/gnuplot'): install Debian's "
           "gnuplot-nox to draw the figures"},
  };
  for (const Case& c : cases) {
    for (bool started : {false, true}) {  // gnuplot started with the run, or for the page
      SCOPED_TRACE(c.message + (started ? ", started with the run" : ""));
      ReportFile file(c.path, {"torvale test", {c.gnuplot}});
      if (started) file.run_starts(run.ms);
      try {
        file.write(run.finished(2));
        // Reached only if write returned without throwing.
        ADD_FAILURE() << "no error";
      } catch (const InputError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
      }
      // Checked after each attempt, so a partly written report is caught in the round that left
      // it. The second case matters most, because its target directory exists.
      EXPECT_TRUE(fs::is_empty(dir.path()));
    }
  }
  // The same directory and file name as in the failing case, now with default drawing options, so
  // the earlier failures must not stand in the way.
  ReportFile good(dir.file("r.html"), {"torvale test", {}});
  EXPECT_EQ(good.path_windows(), 3);
  good.run_starts(run.ms);
  good.write(run.finished(2));
  EXPECT_TRUE(dir.read("r.html").starts_with("<!DOCTYPE html>"));
}

}  // namespace
}  // namespace torvale::htmlreport
