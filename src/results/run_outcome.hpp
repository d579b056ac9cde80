#pragma once
// The outcomes of a run's stages, kept as data for the reports.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accuracy/basis_search.hpp"
#include "diagnostics/check_reasons.hpp"
#include "diagnostics/equilibrium_check.hpp"
#include "diagnostics/euler_errors.hpp"
#include "global/solve_global.hpp"
#include "irf/impulse_response.hpp"
#include "simulation/path_records.hpp"
#include "simulation/summary.hpp"
#include "solvers/summary.hpp"
#include "start/continuation.hpp"
#include "verify/verification.hpp"

namespace torvale::results {

// A start through the automatic continuation (--start): where it began, its
// stages, and whether it reached the settings' model.
struct ContinuationRecord {
  std::string from;          // "perturbation" or the stored solution's file
  bool perturbation = true;  // false: from the stored solution
  std::vector<start::StageRecord> stages;
  bool reached = true;
  std::string failure;             // when not reached: which stage failed last and how
  bool instead_of_global = false;  // --start global, whose global solution could not serve as the start
};

// The starting coefficients: from ParIni.txt, or found by the genetic search;
// or, with --start, the continuation that led to the solve, or the fit of
// the global solution (--start global, then `global_fit`; where the global
// solve failed, the continuation from the perturbation).
struct StartOutcome {
  std::vector<double> coefficients;              // ncoef (empty after a continuation)
  std::optional<solvers::SearchSummary> search;  // set when the search found them
  std::optional<ContinuationRecord> continuation;
  bool global_fit = false;
};

// The basis chosen for an accuracy target (--accuracy): the tries in order,
// the basis the run went on with and the largest Euler error its own
// simulation found.
struct AccuracyRecord {
  double target = 0.0;
  model::Basis basis;           // the chosen (or, when none reached the target, the best) basis
  bool reached = false;         // the run's own simulated errors met the target
  double reached_error = 0.0;   // the largest Euler error at the run's simulated states
  bool search_reached = false;  // a basis met the target in the search
  std::vector<accuracy::Try> tries;
  std::string tried;  // "4x4 tensor 2.1e-03, ..."
};

// The run's global solution and what it was used for.
struct GlobalRecord {
  global::GlobalSummary summary;                     // the settings' model (the chain's for mca)
  std::optional<global::GlobalSummary> ar1;          // mca: the AR(1) model's
  std::optional<std::pair<double, double>> kdomain;  // the domain it chose (--kdomain auto), multiples of k*
  bool kdomain_chosen_by_start = false;              // chosen by --start global, not asked for
  double share_leaving_default = 0.0;                // its paths leaving the default domain (--start global)
  // --start global: whether the constraint binds somewhere in the default
  // domain (unset where the start did not look: a domain given or auto).
  std::optional<bool> binds_in_default;
};

// The solver's outcome: Newton-Raphson on the collocation system, or the
// quasi-Newton minimiser on the least-squares objective.
struct SolveOutcome {
  std::variant<solvers::NewtonSummary, solvers::QnSummary> summary;
  std::vector<double> solution;  // the last iterate, ncoef

  bool least_squares() const { return std::holds_alternative<solvers::QnSummary>(summary); }
  const solvers::NewtonSummary& newton() const { return std::get<solvers::NewtonSummary>(summary); }
  const solvers::QnSummary& quasi_newton() const { return std::get<solvers::QnSummary>(summary); }
  // The solver's own termination code, and whether it ended normally.
  int code() const {
    return std::visit([](const auto& s) { return s.code(); }, summary);
  }
  bool converged() const { return code() == 0; }
  int iterations() const {
    return std::visit([](const auto& s) { return s.iterations; }, summary);
  }
};

// The checks of a solution the solver accepted: the equilibrium check before
// the simulation, the paths the simulation lost and the Euler errors at the
// simulated states after it, and the verification against the global
// solution.
struct CheckOutcome {
  // What failed: the equilibrium check's reasons, then those found after the
  // simulation, then the verification's.
  std::vector<diagnostics::Reason> reasons;
  diagnostics::Origin origin = diagnostics::Origin::coefficients;  // what the line advises
  int abandoned_paths = 0;                                         // paths the simulation gave up
  diagnostics::CheckSummary equilibrium;
  // The Euler errors at the simulated states (every n-th state after the
  // burn-in of every valid path; see kSimulatedErrorStates); no points when
  // nothing was simulated.
  diagnostics::EulerErrorStats simulated;

  bool passed() const { return reasons.empty(); }
  // The line for standard error (without "torvale: "); empty when passed.
  std::string message() const { return diagnostics::check_line(reasons, origin); }
  void add(const std::vector<diagnostics::Reason>& more) {
    reasons.insert(reasons.end(), more.begin(), more.end());
  }
};

struct RunOutcome {
  StartOutcome start;
  SolveOutcome solve;
  double seconds = 0.0;                                     // run time
  std::optional<CheckOutcome> check;                        // set when the solver ended normally
  std::optional<simulation::SimulationSummary> simulation;  // set when the model was simulated
  std::optional<GlobalRecord> global;                       // set when the run solved the model globally
  std::optional<AccuracyRecord> accuracy;            // set when the run searched a basis for --accuracy
  std::optional<verify::Verification> verification;  // set when the accepted solution was verified
  // The difference along the report's slices; only when an output asked for path records.
  std::vector<verify::DifferenceSlice> verification_slices;
  // Each path's DM statistic and the first paths' windows; set when an
  // output asked for them and the model was simulated.
  std::optional<simulation::PathRecords> paths;
  // The simulated states of the Euler errors (check.simulated); kept, like
  // paths, only when an output asked for them.
  std::vector<diagnostics::State> simulated_states;
  // The impulse responses of the accepted solution (--irf): asked for, and
  // set when the model was simulated.
  bool irf_asked = false;
  std::optional<irf::ImpulseResponses> irf;

  // Whether the run goes on with its solution, simulated and checked: the
  // solver ended normally, or the continuation reached the settings' model
  // (whose last stage it judged solved, a least-squares fit included, and
  // checked).
  // A least-squares fit from the global solution that can decrease its tiny
  // objective no further is judged as a continuation's stage would be.
  bool accepted() const {
    return solve.converged() || (start.continuation && start.continuation->reached) ||
           (start.global_fit && solve.least_squares() && start::stage_solved(solve.quasi_newton()));
  }
};

}  // namespace torvale::results
