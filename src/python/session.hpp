#pragma once
// Torvale as a library for the Python module: a model given by its settings
// instead of Parameters.txt, solved by the run's own stages (the global
// solution, the start, the solver, the check, the simulation and the
// verification, in the order a run takes them), and the solution evaluated,
// simulated and shocked afterwards. Nothing here reads or writes a file, and
// nothing is computed another way than a run computes it: a solve with the
// settings and the seed of a run gives the run's very numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/euler_errors.hpp"
#include "irf/impulse_response.hpp"
#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "results/stored_solution.hpp"
#include "simulation/summary.hpp"

namespace torvale::python {

// The keys of Parameters.txt that the module takes, with the defaults of the
// shipped examples for those that are not the economy's.
struct Settings {
  double alpha = 0.0, beta = 0.0, eta = 0.0, delta = 0.0, rho = 0.0, sigma = 0.0;
  double size = 3.0;
  std::int32_t nobs = 1000, nofs = 1000, ta = 100, lags = 2;
  bool complete = false;
  std::int32_t degree = 6, degree1 = 6, degree2 = 6;
  bool lsq = false;
  std::int32_t knodes = 10, znodes = 10;
  bool mca = false;
  std::int32_t nz = 9;
};

// The model state of the settings on the default domain (or [lo, hi] k*),
// checked as Parameters.txt is: InputError with the line the command line
// gives after "Parameters.txt: " for a setting outside its range.
model::ModelState model_state(const Settings& s, std::optional<std::pair<double, double>> kdomain = {});

// What the command line's options say about a solve.
struct SolveOptions {
  enum class Start { coefficients, perturbation, global, solution };
  Start start = Start::perturbation;
  std::vector<double> coefficients;                  // Start::coefficients: as ParIni.txt holds them
  std::optional<results::StoredSolution> from;       // Start::solution: as --start FILE reads it
  std::optional<std::pair<double, double>> kdomain;  // --kdomain LO,HI
  bool kdomain_auto = false;                         // --kdomain auto
  int threads = 0;                                   // 0: every processor the process may use
  bool fast = false;
  bool verify = true;
  double verify_tolerance = 0.005;
  std::int32_t seed = 1;           // --seed of the simulation of the check
  std::optional<double> gradtol;   // QNP.txt's qn_gradtol
  std::optional<double> accuracy;  // --accuracy: the basis searched for, from the global solution
};

// A policy on its model: solved here, or read back from a result.
class Solution {
 public:
  Solution(model::ModelState ms, std::vector<double> coefficients, bool fast = false);

  const model::ModelState& model() const { return ms_; }
  const std::vector<double>& coefficients() const { return coefficients_; }
  bool fast() const { return fast_; }

  // The run's records, when solved here.
  const std::optional<results::RunOutcome>& outcome() const { return outcome_; }
  int exit_status() const { return exit_; }
  // Whether the run would go on to the simulation (the solver's verdict).
  bool accepted() const { return outcome_ && outcome_->accepted(); }
  // The document --json writes, as it writes it; "{}" for a solution read back.
  std::string json_text() const;
  // As --start FILE reads this solution.
  results::StoredSolution stored() const;

  // The policy at one state, as the simulation follows it: psi, consumption,
  // next capital and the multiplier (0 where investment is positive). NaN
  // where the policy fails.
  struct Choice {
    double psi, consumption, next_capital, multiplier;
  };
  Choice at(double z, double k) const;

  // The Euler-equation errors on the even grid of the domain, z outer and k
  // inner, with their figures as the check tallies them.
  struct GridErrors {
    std::vector<double> z, k;
    std::vector<diagnostics::EulerError> errors;
    diagnostics::EulerErrorStats stats;
  };
  GridErrors euler_errors(int grid_z, int grid_k, int threads) const;

  // The model simulated as a run with these settings simulates it (nofs
  // paths, nobs observations after ta + lags - 1 periods, the DM test with
  // lags), drawing from the seed's stream. The arrays hold the evaluation
  // window of every path (path p's at p * nobs; NaN where a path was abandoned).
  struct Simulation {
    simulation::SimulationSummary summary;
    std::vector<double> c, k, z, dm;
    std::vector<unsigned char> valid;
    int paths = 0, periods = 0;
  };
  Simulation simulate(int paths, int periods, int burn_in, int lags, std::int32_t seed, int threads) const;

  irf::ImpulseResponses impulse_responses(const irf::IrfOptions& opt, std::int32_t seed, int threads) const;

 private:
  friend Solution solve(const Settings&, const SolveOptions&);
  model::ModelState ms_;
  std::vector<double> coefficients_;
  bool fast_ = false;
  std::optional<results::RunOutcome> outcome_;
  int exit_ = 0;
};

// The solve of a run with these settings and options: the solution with
// the run's records whether or not the solver succeeded (see accepted()).
// InputError for settings or options a run would refuse.
Solution solve(const Settings& settings, const SolveOptions& options);

}  // namespace torvale::python
