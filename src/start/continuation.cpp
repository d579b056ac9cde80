#include "start/continuation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "start/perturbation.hpp"
#include "start/rescaling.hpp"

namespace torvale::start {

solvers::NewtonOptions stage_newton_options(const Stage& stage, const ContinuationOptions& opt) {
  solvers::NewtonOptions o;
  if (!stage.target) o.max_iterations = opt.stage_newton_steps;
  return o;
}

bool stage_solved(const solvers::NewtonSummary& s) { return s.code() == 0; }

bool stage_solved(const solvers::QnSummary& s) {
  return s.code() == 0 || s.termination == solvers::Termination::line_search_failed;
}

bool solve_again_loosened(const solvers::QnSummary& s, const solvers::QnOptions& qn) {
  return s.termination == solvers::Termination::line_search_failed &&
         qn.qn_gradtol < solvers::kQnDefaultGradtol && s.max_relative_gradient < solvers::kQnDefaultGradtol;
}

std::string stage_name(const Stage& stage) {
  char sigma[32];
  std::snprintf(sigma, sizeof sigma, "%.6g", stage.sigma);
  return stage.basis.text() + ", sigma " + sigma;
}

std::vector<Basis> degree_ladder(const Basis& target, const ContinuationOptions& opt) {
  std::vector<Basis> ladder;
  if (target.complete) {
    for (int d = std::max(1, opt.complete_first); d < target.degree; d += std::max(1, opt.complete_step))
      ladder.push_back(Basis::complete_of(d));
  } else {
    const int step = std::max(1, opt.tensor_step);
    for (int n = std::max(2, opt.tensor_first); n < std::max(target.degree1, target.degree2); n += step) {
      const Basis b = Basis::tensor(std::min(n, target.degree1), std::min(n, target.degree2));
      if (b != target) ladder.push_back(b);
    }
  }
  ladder.push_back(target);
  return ladder;
}

model::ModelState stage_model(const model::ModelState& target, const Basis& b, double sigma) {
  model::ModelState ms = target;
  set_basis(ms, b);
  ms.sigma = sigma;
  ms.derive_domain();
  ms.derive_chain();
  return ms;
}

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A solution and its basis. Every stage shares the target's size and k
// domain, hence its scaled box, so a solution is carried from stage to stage
// as it is, also when sigma changes (re-expanding it on the new z domain
// would extrapolate its polynomial, which serves much worse as a start).
struct Iterate {
  Basis basis;
  std::vector<double> a;
};

class Runner {
 public:
  Runner(const model::ModelState& target, const StageSolver& solve, const StageCheck& check,
         const ContinuationOptions& opt, ContinuationObserver* observer)
      : target_(target),
        basis_(basis_of(target)),
        solve_(solve),
        check_(check),
        opt_(opt),
        observer_(observer) {}

  ContinuationOutcome& outcome() { return out_; }
  const Basis& basis() const { return basis_; }
  bool out_of_stages() const { return spent_ || static_cast<int>(out_.stages.size()) >= opt_.max_stages; }

  // Solves one stage; false when it failed or no stage is left.
  bool run(const Basis& b, double sigma, const model::ModelState& sm, const std::vector<double>& x0,
           Iterate& sol) {
    if (out_of_stages()) {
      note_stop();
      return false;
    }
    const Stage stage{b, sigma, b == basis_ && sigma == target_.sigma};
    const int index = static_cast<int>(out_.stages.size());
    if (observer_) observer_->stage_started(index, stage);
    // A stage's model passes the settings' checks as the target's does; one
    // that does not is not solved.
    StageRecord rec;
    if (std::string why = sm.validate(); !why.empty()) {
      rec.coefficients = x0;
      rec.message = "its model fails the settings' checks: " + why;
    } else {
      rec = solve_(stage, sm, x0);
    }
    rec.stage = stage;
    if (rec.success && check_) {
      if (std::optional<std::string> why = check_(stage, sm, rec.coefficients)) {
        rec.success = false;
        rec.message = *why;
      }
    }
    rec.message = trimmed(std::move(rec.message));
    spent_ = spent_ || rec.budget_spent;
    out_.stages.push_back(rec);
    if (observer_) observer_->stage_ended(index, out_.stages.back());
    if (!rec.success) {
      out_.failed_stage = index;
      out_.message =
          "stage " + std::to_string(index + 1) + " (" + stage_name(stage) + ") failed: " + rec.message;
      if (last_target_ < 0) out_.reported = index;
    }
    if (stage.target) out_.reported = last_target_ = index;
    sol.basis = b;
    sol.a = std::move(rec.coefficients);
    return out_.stages.back().success;
  }

  // Solves the ladder at sigma from `start`; the target basis' solution in `sol`.
  // A basis short of the last that fails is passed over: the next one
  // starts from the last solution there is (some bases of some calibrations
  // have no root near the path while larger ones have).
  bool ladder(double sigma, const std::vector<Basis>& bases, Iterate start, Iterate& sol) {
    for (std::size_t i = 0; i < bases.size(); ++i) {
      const Basis& b = bases[i];
      const model::ModelState sm = stage_model(target_, b, sigma);
      Iterate trial;
      if (run(b, sigma, sm, map_coefficients(start.basis, start.a, b), trial)) {
        start = std::move(trial);
        continue;
      }
      if (i + 1 == bases.size() || out_of_stages()) {
        sol = std::move(trial);
        return false;
      }
    }
    sol = std::move(start);
    return true;
  }

  // Raises sigma from `from_sigma` to the target at the target basis.
  bool raise_sigma(double from_sigma, Iterate cur, Iterate& sol) {
    const double goal = target_.sigma;
    double step = (goal - from_sigma) / std::max(1, opt_.sigma_steps);
    const double min_step = step * opt_.sigma_min_step;
    double s = from_sigma;
    while (s < goal) {
      double next = s + step;
      if (next >= goal || goal - next < 1e-9 * goal) next = goal;
      const model::ModelState sm = stage_model(target_, basis_, next);
      Iterate trial;
      if (run(basis_, next, sm, cur.a, trial)) {
        s = next;
        cur = std::move(trial);
        continue;
      }
      if (out_of_stages()) return false;
      step *= 0.5;
      if (step < min_step) return false;
    }
    sol = std::move(cur);
    return true;
  }

  // Says in the outcome's message why no stage followed, once.
  void note_stop() {
    if (noted_ || !out_of_stages()) return;
    noted_ = true;
    if (spent_) {
      const std::size_t n = out_.stages.size();
      out_.message =
          "the continuation's work (about a minute of one core, or 1500 iterations) was spent after " +
          std::to_string(n) + (n == 1 ? " stage" : " stages") +
          (out_.message.empty() ? std::string() : "; last, " + out_.message);
      return;
    }
    if (out_.message.empty() || out_.failed_stage < 0)
      out_.message = "the continuation stopped after " + std::to_string(out_.stages.size()) + " stages";
    else
      out_.message += " (no stage left of " + std::to_string(opt_.max_stages) + ")";
  }

  bool spent() const { return spent_; }

 private:
  const model::ModelState& target_;
  Basis basis_;
  const StageSolver& solve_;
  const StageCheck& check_;
  const ContinuationOptions& opt_;
  ContinuationObserver* observer_;
  ContinuationOutcome out_;
  int last_target_ = -1;  // the last stage at the target
  bool spent_ = false;    // a stage was stopped for the continuation's work
  bool noted_ = false;
};

Iterate perturbation_at(const model::ModelState& target, const Basis& b, double sigma) {
  return {b, perturbation_start(stage_model(target, b, sigma))};
}

void finish(Runner& r, bool ok, Iterate& sol) {
  if (!ok && r.spent()) r.note_stop();
  ContinuationOutcome& out = r.outcome();
  out.reached = ok;
  if (ok) {
    out.failed_stage = -1;
    out.message.clear();
  }
  if (out.reported < 0 && !out.stages.empty()) out.reported = static_cast<int>(out.stages.size()) - 1;
  out.coefficients = std::move(sol.a);
}

}  // namespace

ContinuationOutcome continuation(const model::ModelState& target, const StageSolver& solve,
                                 const StageCheck& check, const ContinuationOptions& opt,
                                 ContinuationObserver* observer) {
  Runner r(target, solve, check, opt, observer);
  const std::vector<Basis> bases = degree_ladder(r.basis(), opt);
  Iterate sol;
  bool ok = r.ladder(target.sigma, bases, perturbation_at(target, bases.front(), target.sigma), sol);
  if (!ok && !r.out_of_stages()) {
    // The same ladder at a smaller sigma, then sigma raised at the target basis.
    double s0 = target.sigma * opt.sigma_first;
    for (int t = 0; t < std::max(1, opt.sigma_first_tries) && !r.out_of_stages(); ++t) {
      ok = r.ladder(s0, bases, perturbation_at(target, bases.front(), s0), sol);
      if (ok) break;
      s0 *= 0.5;
    }
    if (ok) {
      Iterate low = std::move(sol);
      ok = r.raise_sigma(s0, std::move(low), sol);
    }
  }
  finish(r, ok, sol);
  return std::move(r.outcome());
}

ContinuationOutcome continuation_from(const model::ModelState& target, const Basis& from,
                                      std::span<const double> start, const double from_box[4],
                                      const StageSolver& solve, const StageCheck& check,
                                      const ContinuationOptions& opt, ContinuationObserver* observer) {
  if (static_cast<int>(start.size()) != from.count())
    throw std::invalid_argument("continuation_from: " + std::to_string(start.size()) +
                                " coefficients for a " + from.text() + " basis");
  Runner r(target, solve, check, opt, observer);
  // The ladder's bases beyond the one the start comes from.
  std::vector<Basis> bases;
  for (const Basis& b : degree_ladder(r.basis(), opt))
    if (b == r.basis() || b.count() > from.count()) bases.push_back(b);
  // Carried in scaled units: the same box there leaves the coefficients as they are.
  double box[4];
  scaled_box(target, box);
  Iterate it{from, {start.begin(), start.end()}};
  if (!std::equal(from_box, from_box + 4, box)) it.a = rescale_coefficients(from, it.a, from_box, box);
  Iterate sol;
  const bool ok = r.ladder(target.sigma, bases, std::move(it), sol);
  finish(r, ok, sol);
  return std::move(r.outcome());
}

}  // namespace torvale::start
