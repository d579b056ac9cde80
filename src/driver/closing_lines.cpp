/*
 * Words the lines that close a run, from its finished record. They come in two lists: stats holds
 * the figures on the solver, the Euler errors, the stages and the global solution, and always
 * holds the notes, the accuracy search, an unreached start and the verdict. Nothing is printed or
 * computed anew here. Parts of the run that did not take place are empty optionals, which are
 * skipped or, for the Euler errors, said to be missing.
 */
#include "driver/closing_lines.hpp"

#include <sstream>

#include "driver/accuracy_solve.hpp"
#include "driver/continued_solve.hpp"
#include "results/verdict.hpp"
#include "toolbox/printf_text.hpp"

namespace torvale::driver {

namespace {

using toolbox::printf_text;

// The buffer bounds the line: snprintf cuts off a longer text and still terminates it.
std::string stats_of(const char* where, const diagnostics::EulerErrorStats& s) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s max log10 %.2f, mean log10 %.2f over %lld states", where, s.max_log10,
                s.mean_log10, s.points);
  return buf;
}

std::string euler_errors_text(const std::optional<results::CheckOutcome>& check) {
  if (!check) return "euler errors: not evaluated, the solver did not end normally";
  std::string line = "euler errors: " + stats_of("grid", check->equilibrium.grid);
  return line + "; " + stats_of("simulated", check->simulated);
}

// The argument what is put directly after "global solution", so it brings its own leading space or
// is empty. Bounds of capital are divided by kstar: k_lo 2 with kstar 10 prints as 0.2. An
// unsolved summary returns early with its message, before any of its figures are used.
std::string global_text(const char* what, const global::GlobalSummary& g, double kstar) {
  std::string line = std::string("global solution") + what + ": ";
  if (!g.solved()) return line + "not found: " + g.message;
  return line + std::to_string(g.z_points) + " x " + std::to_string(g.k_points) + " nodes, k in [" +
         printf_text("%.3g", g.k_lo / kstar) + ", " + printf_text("%.3g", g.k_hi / kstar) + "] k*, " +
         std::to_string(g.iterations) + " iterations" +
         (g.refined ? ", refined (change " + printf_text("%.1e", g.error_estimate) + ")" : "") +
         ", constraint binding in " + printf_text("%.2g", 100.0 * g.ergodic.binding_share) +
         " % of its periods, " + printf_text("%.3f", g.seconds) + " s";
}

// The closing word comes from passed() and is not worked out from the differences shown.
std::string verification_text(const verify::Verification& v) {
  const auto part = [](const char* where, const verify::Difference& d) {
    return std::string(where) + " largest " + printf_text("%.2e", d.max) + ", mean " +
           printf_text("%.2e", d.mean) + " over " + std::to_string(d.states) + " states";
  };
  std::string line =
      "verification: consumption against the global solution: " + part("simulated", v.simulated) + "; " +
      part("edge", v.edge) + "; " + part("central", v.central);
  if (v.chain) line += "; the chain against the AR(1) model: largest " + printf_text("%.2e", v.chain->max);
  return line + (v.passed() ? "; passed" : "; failed");
}

}  // namespace

ClosingLines closing_lines(const results::FinishedRun& run, const RunStats& figures) {
  const results::RunOutcome& o = run.outcome;
  ClosingLines out;
  std::ostringstream stats;
  stats << "stats: code " << o.solve.code() << ", iterations " << static_cast<long long>(o.solve.iterations())
        << ", residual evaluations " << figures.residuals << ", run time " << o.seconds << " s";
  out.stats.push_back(stats.str());
  out.stats.push_back(euler_errors_text(o.check));
  const std::optional<results::ContinuationRecord>& cont = o.start.continuation;
  // Stages are passed on with their index counted from 0.
  if (cont)
    for (std::size_t i = 0; i < cont->stages.size(); ++i)
      out.stats.push_back(stage_text(static_cast<int>(i), cont->stages[i]));
  if (o.global) {
    out.stats.push_back(global_text("", o.global->summary, run.ms.kstar));
    if (o.global->ar1) out.stats.push_back(global_text(" (AR(1))", *o.global->ar1, run.ms.kstar));
    if (o.verification) out.stats.push_back(verification_text(*o.verification));
  }

  // This assignment replaces the whole list, so it has to come before the lines added below.
  out.always = figures.notes;
  if (o.accuracy) out.always.push_back(accuracy_text(*o.accuracy));
  // The advice to use --start global is given only when the perturbation start was the user's own
  // choice. If it stood in for a global start, the advice would send the user back to that same
  // start.
  if (cont && !cont->reached)
    out.always.push_back("--start " + cont->from + ": the settings' model was not reached: " + cont->failure +
                         (cont->perturbation && !cont->instead_of_global
                              ? "; --start global solves the model on a grid first and starts from there"
                              : ""));
  // An empty line from the verdict means that it has nothing to report, and none is added.
  if (const std::string line = results::verdict(o).line; !line.empty()) out.always.push_back(line);
  return out;
}

}  // namespace torvale::driver
