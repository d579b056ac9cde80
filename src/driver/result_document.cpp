/*
 * Turns a run's outcome into the JSON result and saves it. result_document fills a ResultDocument
 * from the stages that left a result, and the fields of the others keep their defaults.
 * JsonOutput::write converts that to JSON and keeps it in document_; save then sets the exit
 * status and writes the file. write has to come before save, which adds nothing but the exit
 * field. The ResultDocument points into the model and the outcome, so both must outlive it.
 */
#include "driver/result_document.hpp"

#include <charconv>
#include <cstdlib>
#include <string>
#include <variant>

#include "toolbox/atomic_file.hpp"

#ifndef TORVALE_VERSION
#error "TORVALE_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace torvale::driver {

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

results::SolverRecord solver_record(const results::SolveOutcome& solved, bool accepted) {
  results::SolverRecord r;
  r.code = solved.code();
  r.iterations = solved.iterations();
  r.accepted = accepted;
  if (solved.least_squares()) {
    const solvers::QnSummary& s = solved.quasi_newton();
    // A Levenberg-Marquardt solve is recorded under this name too, because the pipeline stores its
    // outcome as a QnSummary.
    r.name = "QUASINEWTON1";
    r.message = s.message();
    r.statistics = {{"max_relative_gradient", s.max_relative_gradient},
                    {"value", s.value},
                    {"iterations", s.iterations},
                    {"objective_evaluations", s.objective_evaluations}};
  } else {
    const solvers::NewtonSummary& s = solved.newton();
    r.name = "FIXVMN";
    r.message = trimmed(s.message());
    r.statistics = {{"max_abs_f", s.max_abs_f},
                    {"max_relative_step", s.max_relative_step},
                    {"max_relative_gradient", s.max_relative_gradient},
                    {"half_sum_of_squares", s.half_sum_of_squares},
                    {"iterations", s.iterations},
                    {"residual_evaluations", s.residual_evaluations}};
  }
  return r;
}

// The run time to the digits the log shows it with, single precision, as
// such a number is written (0.41, not 0.4099999964237213).
double as_written(double seconds) {
  char buf[32];
  // to_chars gives the shortest digits that read back as the same float, and parsing those as a
  // double avoids the float's widened tail. It writes no terminating null, so the string is cut at
  // the returned end pointer.
  const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<float>(seconds)).ptr;
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

results::EulerErrorRecord euler_record(const diagnostics::EulerErrorStats& s) {
  return {s.max_log10, s.mean_log10, s.points};
}

}  // namespace

results::ResultDocument result_document(const model::ModelState& ms, const results::RunOutcome& outcome,
                                        int exit) {
  results::ResultDocument doc;
  doc.version = TORVALE_VERSION;
  doc.exit = exit;
  doc.seconds = as_written(outcome.seconds);
  doc.model = &ms;
  doc.coefficients = outcome.solve.solution;
  doc.solver = solver_record(outcome.solve, outcome.accepted());
  // The global fit is tested first, so it decides the source even when a continuation record is
  // present.
  if (outcome.start.global_fit) {
    doc.start.source = "global";
  } else if (const std::optional<results::ContinuationRecord>& c = outcome.start.continuation) {
    doc.start.source = c->perturbation ? "perturbation" : "file";
    if (!c->perturbation) doc.start.file = c->from;
    doc.start.stages = c->stages;
  } else {
    doc.start.source = outcome.start.search ? "search" : "ParIni.txt";
  }
  if (outcome.check) {
    const results::CheckOutcome& c = *outcome.check;
    doc.checks =
        results::CheckRecord{c.passed(), diagnostics::texts(c.reasons), c.message(), c.abandoned_paths};
    doc.euler_grid = euler_record(c.equilibrium.grid);
    // With no simulated states tallied there is no maximum or mean to report, so the record is
    // left unset.
    if (c.simulated.points > 0) doc.euler_simulated = euler_record(c.simulated);
  }
  if (outcome.simulation) {
    const simulation::SimulationSummary& s = *outcome.simulation;
    results::SimulationRecord r;
    r.paths = s.paths;
    r.valid = s.valid_paths;
    r.abandoned = s.abandoned;
    r.lower_tail = s.lower_tail;
    r.upper_tail = s.upper_tail;
    r.z_below = s.z_below;
    r.z_above = s.z_above;
    r.k_below = s.k_below;
    r.k_above = s.k_above;
    // The log's standard deviations are averages over the valid paths already.
    r.sd_consumption = r.sd_valid_consumption = s.sd_consumption;
    r.sd_capital = r.sd_valid_capital = s.sd_capital;
    r.sd_shock = r.sd_valid_shock = s.sd_shock;
    doc.simulation = r;
  }
  // From here on the optional results are passed as addresses of the values inside outcome, not as
  // copies; one that is absent leaves its pointer untouched.
  if (outcome.global) doc.global = &*outcome.global;
  if (outcome.verification) doc.verification = &*outcome.verification;
  if (outcome.accuracy) doc.accuracy = &*outcome.accuracy;
  doc.irf_asked = outcome.irf_asked;
  if (outcome.irf) doc.irf = &*outcome.irf;
  return doc;
}

void JsonOutput::write(const results::FinishedRun& run) {
  document_ = results::to_json(result_document(run.ms, run.outcome, run.exit_status));
}

void JsonOutput::save(int exit) {
  // Replaces the status stored by write, so the file carries the one known at saving time, without
  // rebuilding the document.
  document_["exit"] = exit;
  toolbox::write_file_atomically(path_, document_.dump(2) + "\n", "the result");
}

}  // namespace torvale::driver
