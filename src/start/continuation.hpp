#pragma once
// Automatic continuation towards the model of the settings: a small basis is
// solved first and its solution padded with zeros into the next larger one,
// up to the target basis (a smaller basis that fails is passed over); when
// the target basis fails, the degree ladder is solved at a smaller sigma
// first and sigma raised in steps to the target at the target basis, a step
// that fails being halved. What each stage is solved with is the caller's: a
// stage solver maps a stage's model state and its starting coefficients to
// its record. How a stage is judged and how long it may run are decided
// here too (stage_newton_options, stage_solved, solve_again_loosened), so
// that the caller only runs its solvers.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "solvers/mnr.hpp"
#include "solvers/qn.hpp"
#include "solvers/summary.hpp"
#include "start/coefficient_map.hpp"

namespace torvale::start {

// One stage: the basis and sigma it is solved at.
struct Stage {
  Basis basis;
  double sigma = 0.0;
  bool target = false;  // the model of the settings itself
};

// A stage as it went: what its solver reported (the stage itself is filled
// in by the continuation), and then whether it passed the check.
struct StageRecord {
  Stage stage;
  bool success = false;              // solved, and the solution passed the caller's check
  int code = 0;                      // the solver's termination code
  int iterations = 0;                // the solver's iteration counter
  std::string message;               // the termination text, or what the check found
  std::vector<double> coefficients;  // the last iterate, stage.basis.count() of them
  bool budget_spent = false;  // the caller stopped it: the continuation's work is spent, no stage follows
};

// stage_model: the target's settings with the stage's basis and sigma, its
// sizes, domain and (under mca) Markov chain derived, which passes the
// settings' checks (ModelState::validate; a stage whose model does not fails
// unsolved). start: its starting coefficients, stage.basis.count() of them.
using StageSolver = std::function<StageRecord(const Stage& stage, const model::ModelState& stage_model,
                                              std::span<const double> start)>;

// A check of a solved stage (for example the equilibrium check): nullopt when
// the solution passes, otherwise what failed. A failed check fails the stage.
using StageCheck = std::function<std::optional<std::string>(
    const Stage& stage, const model::ModelState& stage_model, std::span<const double> solution)>;

struct ContinuationOptions {
  int tensor_first = 4;                // polynomials per variable of the first tensor stage
  int tensor_step = 2;                 // polynomials added per variable and stage
  int complete_first = 2;              // total degree of the first complete stage
  int complete_step = 1;               // degree added per stage
  double sigma_first = 0.4;            // first sigma of the continuation in sigma, as a share of the target
  int sigma_first_tries = 3;           // times that first sigma is halved when its ladder fails
  int sigma_steps = 3;                 // steps from the first sigma to the target
  double sigma_min_step = 1.0 / 64.0;  // smallest step, as a share of the first step
  int max_stages = 40;                 // stages in all, the target included
  // Newton steps a stage short of the target may take: a continuation stage
  // converges in a few (the sweeps' successful ones in well under a hundred);
  // one that wanders on has failed, and letting it run to FIXVMN's own limit
  // costs minutes.
  int stage_newton_steps = 300;
};

// Told of every stage as it starts and ends.
class ContinuationObserver {
 public:
  virtual ~ContinuationObserver() = default;
  virtual void stage_started(int index, const Stage& stage) = 0;
  virtual void stage_ended(int index, const StageRecord& record) = 0;
};

struct ContinuationOutcome {
  bool reached = false;  // the target stage succeeded
  std::vector<double>
      coefficients;  // the target's solution; when not reached, the last iterate of the failed stage
  std::vector<StageRecord> stages;  // in the order they ran
  int failed_stage = -1;            // index into stages of the stage that ended the continuation
  // The stage whose solve a run reports: the last run of the target stage,
  // or, when it never ran, the stage that failed last (-1 when none ran).
  int reported = -1;
  std::string message;  // when not reached: which stage failed and how
};

// Newton-Raphson's settings for a stage: a stage short of the target gives
// up after opt.stage_newton_steps steps (code 6); the target takes FIXVMN's own limit.
solvers::NewtonOptions stage_newton_options(const Stage& stage, const ContinuationOptions& opt = {});

// Whether a stage's solve succeeded (before the check): when the solver
// ended normally, and a least-squares stage also when the minimiser could
// decrease the objective no further. That stage has reached what the
// rounding of the objective lets the minimiser see, a fit, which the check
// then judges like any other (the gradient test relative to max(|F|, 1) is
// absolute for the tiny objective of a fitted policy).
bool stage_solved(const solvers::NewtonSummary& s);
bool stage_solved(const solvers::QnSummary& s);

// A gradient tolerance tighter than the default (kContinuedQnGradtol, or one
// of QNP.txt) can lie below what the rounding of a tiny objective lets the
// minimiser reach: it then stops with no further decrease possible at a fit
// as good as the basis gives. When the default test would accept that point,
// the stage is solved again from it with the default tolerance (both runs
// count as the stage's solve).
bool solve_again_loosened(const solvers::QnSummary& s, const solvers::QnOptions& qn);

// A stage as messages name it: "8x8 tensor, sigma 0.04".
std::string stage_name(const Stage& stage);

// The degree ladder towards `target`: bases of growing size, the target last.
std::vector<Basis> degree_ladder(const Basis& target, const ContinuationOptions& opt);

// The settings of `target` with basis b and sigma, derived anew (sizes,
// domain, and under mca the Markov chain).
model::ModelState stage_model(const model::ModelState& target, const Basis& b, double sigma);

// Runs the continuation from the perturbation start. check may be empty.
ContinuationOutcome continuation(const model::ModelState& target, const StageSolver& solve,
                                 const StageCheck& check, const ContinuationOptions& opt = {},
                                 ContinuationObserver* observer = nullptr);

// The degree ladder at the target's sigma from given starting coefficients
// of basis `from` (a stored solution of another basis or calibration), from
// the first basis larger than `from` on. from_box is the scaled box the
// coefficients were found on (see scaled_box); a different one is re-expanded
// onto the target's.
ContinuationOutcome continuation_from(const model::ModelState& target, const Basis& from,
                                      std::span<const double> start, const double from_box[4],
                                      const StageSolver& solve, const StageCheck& check,
                                      const ContinuationOptions& opt = {},
                                      ContinuationObserver* observer = nullptr);

}  // namespace torvale::start
