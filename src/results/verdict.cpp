/*
 * Reduces a run's records to an exit status and message, later tests overriding earlier ones;
 * record_verdict also writes the accuracy findings back.
 */
#include "results/verdict.hpp"

#include <cmath>

namespace torvale::results {

Verdict verdict(const RunOutcome& outcome) {
  Verdict v;
  v.status = !outcome.simulation ? kExitNoSolution : outcome.check->passed() ? kExitNormal : kExitCheckFailed;
  if (outcome.check) v.line = outcome.check->message();
  if (const std::optional<AccuracyRecord>& a = outcome.accuracy) {
    const CheckOutcome* c = outcome.check ? &*outcome.check : nullptr;
    // A max_log10 of -3 gives 0.001; without simulated points the error stays infinite and misses
    // any finite target.
    if (c && c->simulated.points > 0) v.accuracy_error = std::pow(10.0, c->simulated.max_log10);
    v.accuracy_reached = a->search_reached && v.accuracy_error <= a->target && v.status == kExitNormal;
    // Turns even a failed check's 3 into 2 and drops its message.
    if (!v.accuracy_reached) {
      v.status = kExitNoSolution;
      v.line.clear();
    }
  }
  if (outcome.start.continuation && !outcome.start.continuation->reached && v.status == kExitNormal)
    v.status = kExitNoSolution;
  return v;
}

Verdict record_verdict(RunOutcome& outcome) {
  const Verdict v = verdict(outcome);
  // verdict() reads neither field written here, so calling again gives the same result.
  if (outcome.accuracy) {
    outcome.accuracy->reached = v.accuracy_reached;
    outcome.accuracy->reached_error = v.accuracy_error;
  }
  return v;
}

}  // namespace torvale::results
