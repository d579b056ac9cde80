#pragma once
// The report's tables as HTML: each a <table> with its caption, built from
// the model state and the run's outcome records.
#include <string>
#include <vector>

#include "model/model_state.hpp"
#include "results/run_outcome.hpp"
#include "simulation/summary.hpp"

namespace torvale::htmlreport {

// The calibration: the parameters with their settings keys, sigma_z and k*.
std::string calibration_table(const model::ModelState& ms);
// Basis, solver, expectation, domain, start and the simulation's settings.
std::string method_table(const model::ModelState& ms, const results::RunOutcome& outcome);
// How the solver ended: its code and message, iterations and figures, the
// run time and the run's exit status.
std::string termination_table(const results::RunOutcome& outcome, int exit_status);
// The bases tried for an accuracy target (--accuracy) and what each reached.
std::string accuracy_table(const results::AccuracyRecord& accuracy);
// The checks of a solution the solver accepted: the policy over the grid,
// the deterministic path, the Euler errors on the grid and at the simulated
// states, and the paths the simulation lost.
// With the verification against the global solution, when the run made one.
std::string check_table(const model::ModelState& ms, const results::CheckOutcome& check,
                        const verify::Verification* verification = nullptr,
                        const results::GlobalRecord* global = nullptr);
// Paths, DM tails against their expected shares and domain exits.
std::string simulation_table(const simulation::SimulationSummary& s);
// The standard deviations of consumption, capital and the shock.
std::string moments_table(const simulation::SimulationSummary& s);
// The solution's coefficients at full precision, in the layout of ParIni.txt.
std::string coefficients_table(const model::ModelState& ms, const std::vector<double>& coefficients);

// The solver's termination message, without the log's padding.
std::string termination_message(const results::SolveOutcome& s);
// What an exit status says, in words.
std::string exit_meaning(int exit_status);

}  // namespace torvale::htmlreport
