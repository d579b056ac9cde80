#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/eval_state.hpp"
#include "model/systems.hpp"
#include "numlib/errors.hpp"
#include "solvers/mnr.hpp"
#include "start/continuation.hpp"
#include "start/perturbation.hpp"
#include "support/calibration.hpp"

namespace torvale::start {
namespace {

// A target with a simulation window, so that its stages pass the settings' checks.
model::ModelState runnable(model::ModelState ms) {
  testing::set_window(ms, {10, 100, 50, 2});
  return ms;
}

TEST(Continuation, ClimbsADegreeLadderToTheTarget) {
  const ContinuationOptions opt;  // from 4 per variable in steps of 2; complete from degree 2 in steps of 1
  struct Case {
    Basis target;
    std::vector<Basis> ladder;
  };
  const Case cases[] = {
      {Basis::tensor(8, 8), {Basis::tensor(4, 4), Basis::tensor(6, 6), Basis::tensor(8, 8)}},
      {Basis::tensor(7, 5), {Basis::tensor(4, 4), Basis::tensor(6, 5), Basis::tensor(7, 5)}},
      {Basis::tensor(3, 3), {Basis::tensor(3, 3)}},
      {Basis::tensor(4, 10),
       {Basis::tensor(4, 4), Basis::tensor(4, 6), Basis::tensor(4, 8), Basis::tensor(4, 10)}},
      {Basis::complete_of(4), {Basis::complete_of(2), Basis::complete_of(3), Basis::complete_of(4)}},
      {Basis::complete_of(1), {Basis::complete_of(1)}},
  };
  for (const Case& c : cases) EXPECT_EQ(degree_ladder(c.target, opt), c.ladder) << c.target.text();
}

// The stages a stage solver was given and their starts.
struct StageLog {
  std::vector<Stage> stages;
  std::vector<std::vector<double>> starts;
  void keep(const Stage& st, std::span<const double> x0) {
    stages.push_back(st);
    starts.emplace_back(x0.begin(), x0.end());
  }
};

// A FIXVMN stage solver.
struct NewtonStages : StageLog {
  StageSolver solver() {
    return [this](const Stage& st, const model::ModelState& sm, std::span<const double> x0) {
      keep(st, x0);
      model::EvalState es(sm);
      StageRecord out;
      out.coefficients.assign(x0.size(), 0.0);
      numlib::ErrorState err;
      solvers::NoObserver quiet;
      const solvers::NewtonSummary sum = solvers::FIXVMN(
          sm.ncoef, x0.data(), model::collocation_system(sm, es), out.coefficients.data(), quiet);
      out.code = sum.code();
      out.iterations = sum.iterations;
      out.message = sum.message();
      out.success = out.code == 0;
      return out;
    };
  }
};

// Each stage starts from the last one's solution padded with zeros, and the
// last stage solves the target's collocation system.
TEST(Continuation, CarriesEachSolutionIntoTheNextBasis) {
  const model::ModelState target = runnable(testing::quarterly_model(8, 8));
  NewtonStages rec;
  const ContinuationOutcome out = continuation(target, rec.solver(), StageCheck{});
  ASSERT_TRUE(out.reached) << out.message;
  ASSERT_EQ(out.stages.size(), 3u);
  EXPECT_EQ(rec.starts[0], perturbation_start(stage_model(target, Basis::tensor(4, 4), target.sigma)));
  for (std::size_t i = 0; i < out.stages.size(); ++i) {
    EXPECT_TRUE(out.stages[i].success);
    EXPECT_EQ(out.stages[i].stage.target, i + 1 == out.stages.size());
    EXPECT_EQ(out.stages[i].stage.sigma, target.sigma);
  }
  // The 6x6 start holds the 4x4 solution's terms; the second stage's start
  // is the first stage's solution mapped into 6x6.
  NewtonStages again;
  const ContinuationOutcome first =
      continuation(stage_model(target, Basis::tensor(4, 4), target.sigma), again.solver(), StageCheck{});
  EXPECT_EQ(rec.starts[1], map_coefficients(Basis::tensor(4, 4), first.coefficients, Basis::tensor(6, 6)));
  // The result solves the 8x8 system.
  model::EvalState es(target);
  std::vector<double> f(static_cast<std::size_t>(target.ncoef));
  model::SYS2(target, es, target.ncoef, target.ncoef, out.coefficients.data(), f.data());
  for (const double r : f) EXPECT_LT(std::fabs(r), 1e-8);
}

// A scripted stage solver: a stage solves when its sigma is at most `easy`,
// or when it starts from a solution at a sigma no more than `reach` below.
struct Script : StageLog {
  double easy = 0.05, reach = 0.02, ceiling = 1.0;
  double last_solved = -1.0;  // sigma of the last solution handed on
  StageSolver solver() {
    return [this](const Stage& st, const model::ModelState& sm, std::span<const double> x0) {
      keep(st, x0);
      StageRecord out;
      const bool near = last_solved > 0.0 && st.sigma - last_solved <= reach + 1e-12;
      out.success = st.sigma <= ceiling && (st.sigma <= easy || near);
      out.code = out.success ? 0 : 4;
      out.iterations = 3;
      out.message = out.success ? "Normal Termination" : "Minimal step size in line search";
      out.coefficients.assign(x0.begin(), x0.end());
      out.coefficients[0] += 1.0;  // marks the solution
      EXPECT_EQ(sm.sigma, st.sigma);
      EXPECT_EQ(sm.ncoef, st.basis.count());
      if (out.success) last_solved = st.sigma;
      return out;
    };
  }
};

// The 8x8 tensor basis of the quarterly model at sigma .10.
model::ModelState sigma_target() {
  testing::Calibration cal;
  cal.sigma = 0.10;
  return runnable(testing::tensor_model(8, 8, cal));
}

std::vector<double> sigmas(const std::vector<StageRecord>& r) {
  std::vector<double> s;
  for (const StageRecord& x : r) s.push_back(x.stage.sigma);
  return s;
}

void expect_sigmas(const std::vector<StageRecord>& r, const std::vector<double>& want) {
  const std::vector<double> got = sigmas(r);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "stage " << i + 1;
}

// The binding-heavy case as solved by hand: the ladder fails at sigma .10,
// solves at .04 and sigma is raised .06, .08, .10 from each last solution.
TEST(Continuation, RaisesSigmaFromASmallerOneWhenAStageFails) {
  const model::ModelState target = sigma_target();
  Script script;
  const ContinuationOutcome out = continuation(target, script.solver(), StageCheck{});
  ASSERT_TRUE(out.reached) << out.message;
  expect_sigmas(out.stages, {0.10, 0.10, 0.10, 0.04, 0.04, 0.04, 0.06, 0.08, 0.10});
  EXPECT_EQ(out.reported, static_cast<int>(out.stages.size()) - 1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(out.stages[static_cast<std::size_t>(i)].success);
  EXPECT_EQ(out.stages[3].stage.basis, Basis::tensor(4, 4));
  EXPECT_EQ(out.stages[5].stage.basis, Basis::tensor(8, 8));
  EXPECT_TRUE(out.stages.back().stage.target);
  EXPECT_EQ(out.failed_stage, -1);
  EXPECT_TRUE(out.message.empty());
  // Sigma steps carry the coefficients unchanged: each start is the last solution.
  for (std::size_t i = 6; i < script.starts.size(); ++i) {
    std::vector<double> prev = script.starts[i - 1];
    prev[0] += 1.0;
    EXPECT_EQ(script.starts[i], prev) << "stage " << i + 1;
  }
  EXPECT_EQ(out.coefficients, out.stages[static_cast<std::size_t>(out.reported)].coefficients);
}

// A step that fails is halved and tried again from the last solution.
TEST(Continuation, HalvesASigmaStepThatFails) {
  const model::ModelState target = sigma_target();
  Script script;
  script.reach = 0.015;
  const ContinuationOutcome out = continuation(target, script.solver(), StageCheck{});
  ASSERT_TRUE(out.reached) << out.message;
  expect_sigmas(out.stages, {0.10, 0.10, 0.10, 0.04, 0.04, 0.04, 0.06, 0.05, 0.06, 0.07, 0.08, 0.09, 0.10});
  EXPECT_FALSE(out.stages[6].success);
}

// A stage short of the target gives up after its Newton steps; the target
// takes the solver's own limit.
TEST(Continuation, CapsTheNewtonStepsOfStagesShortOfTheTarget) {
  ContinuationOptions opt;
  opt.stage_newton_steps = 12;
  EXPECT_EQ(stage_newton_options({Basis::tensor(4, 4), 0.01, false}, opt).max_iterations, 12);
  EXPECT_EQ(stage_newton_options({Basis::tensor(8, 8), 0.01, true}, opt).max_iterations, 0);
  // A least-squares stage that can decrease its objective no further is a fit.
  solvers::QnSummary fit;
  fit.termination = solvers::Termination::line_search_failed;
  EXPECT_TRUE(stage_solved(fit));
  fit.termination = solvers::Termination::iteration_limit;
  EXPECT_FALSE(stage_solved(fit));
  solvers::NewtonSummary newton;
  newton.termination = solvers::Termination::line_search_failed;
  EXPECT_FALSE(stage_solved(newton));
}

// A smaller basis that fails is passed over: the next starts from the last
// solution there is.
TEST(Continuation, PassesOverASmallerBasisThatFails) {
  const model::ModelState target = runnable(testing::tensor_model(8, 8));
  Script script;
  const StageSolver fails_at_6x6 = [&](const Stage& st, const model::ModelState& sm,
                                       std::span<const double> x0) {
    StageRecord out = script.solver()(st, sm, x0);
    if (st.basis == Basis::tensor(6, 6)) out.success = false;
    return out;
  };
  const ContinuationOutcome out = continuation(target, fails_at_6x6, StageCheck{});
  ASSERT_TRUE(out.reached) << out.message;
  ASSERT_EQ(out.stages.size(), 3u);
  EXPECT_FALSE(out.stages[1].success);
  std::vector<double> solved_4x4 = script.starts[0];
  solved_4x4[0] += 1.0;
  EXPECT_EQ(script.starts[2], map_coefficients(Basis::tensor(4, 4), solved_4x4, Basis::tensor(8, 8)));
  EXPECT_EQ(out.failed_stage, -1);
}

// A target beyond reach ends the continuation at the stage that failed last,
// and says which one it was.
TEST(Continuation, NamesTheStageThatFailedWhenTheTargetIsOutOfReach) {
  const model::ModelState target = sigma_target();
  Script script;
  script.ceiling = 0.07;
  const ContinuationOutcome out = continuation(target, script.solver(), StageCheck{});
  EXPECT_FALSE(out.reached);
  ASSERT_GE(out.failed_stage, 0);
  ASSERT_EQ(out.failed_stage + 1, static_cast<int>(out.stages.size()));
  // The target's own stage failed first: the run reports that stage.
  ASSERT_GE(out.reported, 0);
  EXPECT_TRUE(out.stages[static_cast<std::size_t>(out.reported)].stage.target);
  EXPECT_LT(out.reported, out.failed_stage);
  const StageRecord& last = out.stages.back();
  EXPECT_FALSE(last.success);
  EXPECT_GT(last.stage.sigma, 0.07);
  EXPECT_EQ(out.message.rfind("stage " + std::to_string(out.stages.size()) + " (8x8 tensor, sigma 0.07", 0),
            0u)
      << out.message;
  EXPECT_NE(out.message.find("failed: Minimal step size in line search"), std::string::npos) << out.message;

  // With a bound on the stages it stops there.
  ContinuationOptions few;
  few.max_stages = 5;
  Script again;
  again.ceiling = 0.07;
  const ContinuationOutcome bounded = continuation(target, again.solver(), StageCheck{}, few);
  EXPECT_FALSE(bounded.reached);
  EXPECT_EQ(bounded.stages.size(), 5u);
}

// A stage its solver stopped because the continuation's work is spent ends
// the continuation there, with no further stage, and says so.
TEST(Continuation, StopsWhenAStageHasSpentTheWork) {
  const model::ModelState target = sigma_target();
  Script script;
  script.ceiling = 0.07;
  int stages = 0;
  const StageSolver spends_at_third = [&](const Stage& st, const model::ModelState& sm,
                                          std::span<const double> x0) {
    StageRecord out = script.solver()(st, sm, x0);
    if (++stages == 3) {
      out.success = false;
      out.budget_spent = true;
      out.message = "Stopped";
    }
    return out;
  };
  const ContinuationOutcome out = continuation(target, spends_at_third, StageCheck{});
  EXPECT_FALSE(out.reached);
  EXPECT_EQ(out.stages.size(), 3u);
  EXPECT_EQ(
      out.message.rfind(
          "the continuation's work (about a minute of one core, or 1500 iterations) was spent after 3 stages",
          0),
      0u)
      << out.message;
}

// A stage whose model fails the settings' checks is not solved: the
// continuation ends there, naming the setting.
TEST(Continuation, AStageWhoseModelFailsTheChecksFailsUnsolved) {
  model::ModelState target = runnable(testing::tensor_model(8, 8));
  target.ta = 0;
  int solves = 0;
  const StageSolver counted = [&](const Stage&, const model::ModelState&, std::span<const double>) {
    ++solves;
    return StageRecord{};
  };
  const ContinuationOutcome out = continuation(target, counted, StageCheck{});
  EXPECT_FALSE(out.reached);
  EXPECT_EQ(solves, 0);
  ASSERT_FALSE(out.stages.empty());
  EXPECT_EQ(
      out.stages[0].message,
      "its model fails the settings' checks: setting ta: 0 is below 1, the accuracy test reads the period "
      "before the evaluation window");
  EXPECT_EQ(out.stages[0].coefficients.size(), 16u);
}

// A solution the check rejects (a spurious root) fails its stage, and the
// observer hears of every stage.
TEST(Continuation, CountsARejectedSolutionAsAFailedStage) {
  testing::Calibration cal;
  cal.sigma = 0.02;
  const model::ModelState target = runnable(testing::tensor_model(6, 6, cal));
  Script script;
  int checked = 0;
  const StageCheck reject_first_target = [&](const Stage& st, const model::ModelState&,
                                             std::span<const double>) -> std::optional<std::string> {
    if (!st.target || checked++ > 0) return std::nullopt;
    return std::string("spurious root");
  };
  struct Counter : ContinuationObserver {
    int started = 0, ended = 0;
    void stage_started(int index, const Stage&) override { EXPECT_EQ(index, started++); }
    void stage_ended(int index, const StageRecord&) override { EXPECT_EQ(index, ended++); }
  } counter;
  const ContinuationOutcome out = continuation(target, script.solver(), reject_first_target, {}, &counter);
  ASSERT_TRUE(out.reached) << out.message;
  expect_sigmas(out.stages, {0.02, 0.02, 0.008, 0.008, 0.012, 0.016, 0.02});
  EXPECT_EQ(out.stages[1].message, "spurious root");
  EXPECT_EQ(counter.started, 7);
  EXPECT_EQ(counter.ended, 7);
}

}  // namespace
}  // namespace torvale::start
